// The companions' one writer: bytes gathered in its buffer, and the first
// failed write or close ends the tool where it is made, not at the end.
#include "checked_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace triplet::tools {
namespace {

// A sink whose writes fail from the `fails_at`th on (from 1), or whose close fails.
class ScriptedSink final : public OutputSink {
 public:
  ScriptedSink(std::size_t fails_at, int close_error, bool terminal)
      : fails_at_(fails_at), close_error_(close_error), terminal_(terminal) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (++writes_ == fails_at_) error_ = ENOSPC;
    if (error_ != 0) return false;
    written_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  bool close() override {
    if (close_error_ != 0 && error_ == 0) error_ = close_error_;
    return error_ == 0;
  }
  [[nodiscard]] int error() const override { return error_; }
  [[nodiscard]] bool terminal() const override { return terminal_; }

  std::size_t writes_ = 0;
  std::string written_;

 private:
  std::size_t fails_at_;
  int close_error_;
  bool terminal_;
  int error_ = 0;
};

// Puts rows until a write fails: the error, and how many bytes were put.
std::pair<std::optional<int>, std::size_t> put_rows(CheckedOutput& out, std::size_t bytes) {
  std::size_t put = 0;
  try {
    while (put < bytes) {
      out.put("a row of a listing\n");
      put += 19;
    }
    out.finish();
  } catch (const OutputFailed& failed) {
    return {failed.error, put};
  }
  return {std::nullopt, put};
}

TEST(CheckedOutput, TheFirstFailedWriteEndsTheToolWhereItIsMade) {
  struct Case {
    const char* what;
    std::size_t fails_at;
    int close_error;
    std::optional<int> error;
    std::size_t writes;  // made in all
  };
  const std::size_t rows = 3 * CheckedOutput::BUFFER_SIZE;
  for (const Case& c : std::vector<Case>{{"every write whole", 0, 0, std::nullopt, 4},
                                         {"a full disk at the first buffer", 1, 0, ENOSPC, 1},
                                         {"a full disk at the second", 2, 0, ENOSPC, 2},
                                         {"a failure the close reports", 0, EIO, EIO, 4}}) {
    ScriptedSink sink(c.fails_at, c.close_error, false);
    CheckedOutput out(sink);
    const auto [error, put] = put_rows(out, rows);
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(sink.writes_, c.writes) << c.what;
    // No more is put than the failed write's buffer and the row that met it.
    if (c.close_error == 0 && c.error) {
      EXPECT_LE(put, c.fails_at * CheckedOutput::BUFFER_SIZE + 19) << c.what;
    }
    EXPECT_NO_THROW(out.finish()) << c.what;  // finished: nothing more is tried
    EXPECT_EQ(sink.writes_, c.writes) << c.what;
  }
}

TEST(CheckedOutput, ATerminalSeesEachRowAtOnce) {
  ScriptedSink sink(0, 0, true);
  CheckedOutput out(sink);
  out.put("part of a row, ");
  EXPECT_EQ(sink.written_, "");
  out.put("its end\n");
  EXPECT_EQ(sink.written_, "part of a row, its end\n");
  ScriptedSink failing(1, 0, true);
  CheckedOutput to_failing(failing);
  EXPECT_THROW(to_failing.put("one row\n"), OutputFailed);
}

// A row put as several pieces at once is the same bytes as each put alone:
// where they all fit, where the buffer fills within them, and for a
// terminal, which still sees the row at its end and not before.
TEST(CheckedOutput, PiecesPutAtOnceAreTheirBytesInOrder) {
  for (const bool terminal : {false, true}) {
    ScriptedSink sink(0, 0, terminal);
    CheckedOutput out(sink);
    std::string want;
    const std::string long_piece(CheckedOutput::BUFFER_SIZE / 3, 'x');
    for (int row = 0; row < 8; ++row) {
      const std::string number = std::to_string(row);
      out.put({"a.src:", number, ": ", long_piece, " [tab]\n"});
      want += "a.src:" + number + ": " + long_piece + " [tab]\n";
      if (terminal) {
        EXPECT_EQ(sink.written_, want) << row;
      }
    }
    out.put({"no row's end yet", ""});
    if (terminal) {
      EXPECT_EQ(sink.written_, want);
    }
    out.finish();
    EXPECT_EQ(sink.written_, want + "no row's end yet") << terminal;
    EXPECT_GT(sink.writes_, 2U) << terminal;  // the buffer filled within rows
  }
}

}  // namespace
}  // namespace triplet::tools
