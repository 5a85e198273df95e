// The one way the companions write: standard output through a buffer of
// fixed size, every write checked where it is made, and the close too. The
// first failure ends the tool at once (OutputFailed), whatever is left of
// its input, so a tool never goes on, or ends, as if its output had gone
// out when it had not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "triplet/triplet.h"

namespace triplet::tools {

// Where the buffered bytes go: standard output through the library, or a
// scripted sink in the tests.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // All of `bytes`, or false.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  virtual bool close() = 0;
  // The system's error number of the failure, once there is one.
  [[nodiscard]] virtual int error() const = 0;
  // A terminal's reader waits for each row.
  [[nodiscard]] virtual bool terminal() const { return false; }
};

class StandardOutputSink final : public OutputSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override { return out_.write(bytes); }
  bool close() override { return out_.close(); }
  [[nodiscard]] int error() const override { return out_.error(); }
  [[nodiscard]] bool terminal() const override { return out_.terminal(); }

 private:
  StandardOutput out_;
};

// The first failed write or close, with the system's error number.
struct OutputFailed {
  int error;
};

class CheckedOutput {
 public:
  static constexpr std::size_t BUFFER_SIZE = 1 << 13;

  explicit CheckedOutput(OutputSink& sink) : sink_(sink), rows_at_once_(sink.terminal()) {}
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // Throws OutputFailed where a write these bytes need fails.
  void put(std::string_view bytes) {
    // Most pieces are a few bytes, and fit: one copy, and done.
    if (bytes.size() <= buffer_.size() - used_ && !rows_at_once_) [[likely]] {
      std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    put_piecewise(bytes);
  }

  // Several pieces, most often a row: one test of the room for all of them.
  void put(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    if (size <= buffer_.size() - used_ && !rows_at_once_) [[likely]] {
      for (const std::string_view piece : pieces) {
        std::memcpy(buffer_.data() + used_, piece.data(), piece.size());
        used_ += piece.size();
      }
      return;
    }
    for (const std::string_view piece : pieces) put_piecewise(piece);
  }

  // Writes out what it holds now, for a reader that waits for it.
  void flush() { write_out(); }

  // Writes out what it holds and closes standard output, where a failure
  // that a file system reports late shows: throws OutputFailed where either
  // fails. Once finished, it does nothing more.
  void finish() {
    if (finished_) return;
    finished_ = true;
    write_out();
    if (!sink_.close()) throw OutputFailed{sink_.error()};
  }

 private:
  // Pieces that fill the buffer, or output that a reader waits for row by row.
  void put_piecewise(std::string_view bytes) {
    const bool ends_row = !bytes.empty() && bytes.back() == '\n';
    while (!bytes.empty()) {
      if (used_ == buffer_.size()) write_out();
      const std::size_t taken = std::min(bytes.size(), buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes.data(), taken);
      used_ += taken;
      bytes.remove_prefix(taken);
    }
    if (ends_row && rows_at_once_) write_out();
  }

  void write_out() {
    const std::size_t count = used_;
    used_ = 0;
    if (count != 0 && !sink_.write({reinterpret_cast<const std::uint8_t*>(buffer_.data()), count})) {
      finished_ = true;  // nothing more goes out, the close included
      throw OutputFailed{sink_.error()};
    }
  }

  OutputSink& sink_;
  bool rows_at_once_;
  bool finished_ = false;
  std::array<char, BUFFER_SIZE> buffer_{};
  std::size_t used_ = 0;
};

// The text a run shows and ends with (--help, --version), written and checked
// as any output: the exit status.
inline int show(CheckedOutput& out, std::string_view text) {
  out.put(text);
  return 0;
}

}  // namespace triplet::tools
