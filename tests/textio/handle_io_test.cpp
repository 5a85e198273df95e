// The handle reader and writer beneath the library's FileSource and
// StandardOutput, over the scripted platform: every call they make can fail,
// be cut short, be interrupted or find its handle not ready.
#include "textio/handle_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace triplet::textio {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::CallKind;
using testing::FakePlatform;
using testing::Fault;
using testing::StreamKind;
using testing::text_of;

// A reader with its state, as a FileSource keeps it, closed when it goes.
struct OpenReader {
  OpenReader(Platform& platform, const char* name, std::span<std::uint8_t> buffer) : reader(platform, state) {
    reader.open(name, buffer);
  }
  ~OpenReader() { reader.close(); }
  OpenReader(const OpenReader&) = delete;
  OpenReader& operator=(const OpenReader&) = delete;
  detail::FileSourceState state;
  HandleReader reader;
};

// A writer with its state, as a StandardOutput keeps it.
struct OpenWriter {
  explicit OpenWriter(Platform& platform) : writer(platform, state) { writer.open(); }
  detail::HandleState state;
  HandleWriter writer;
};

// Everything `reader` gives, read `piece` bytes at a time, and whether it ended without failing.
std::pair<std::string, bool> read_all(HandleReader& reader, std::size_t piece) {
  std::string all;
  std::vector<std::uint8_t> into(piece);
  for (;;) {
    const std::ptrdiff_t got = reader.read(into);
    if (got <= 0) return {all, got == 0};
    all.append(reinterpret_cast<const char*>(into.data()), static_cast<std::size_t>(got));
  }
}

std::vector<std::size_t> read_sizes(const FakePlatform& platform) {
  std::vector<std::size_t> sizes;
  for (const auto& call : platform.calls()) {
    if (call.kind == CallKind::read) sizes.push_back(call.size);
  }
  return sizes;
}

// The source's reads: through the buffer in large pieces for a file, as asked for a terminal.
TEST(HandleReader, ReadsThroughItsBufferButATerminalAsAsked) {
  const std::string text(1000, 'x');
  std::vector<std::uint8_t> buffer(4096);
  FakePlatform file;
  file.add_file("a.src", bytes_of(text));
  OpenReader opened_file(file, "a.src", buffer);
  HandleReader& from_file = opened_file.reader;
  EXPECT_EQ(read_all(from_file, 128), std::make_pair(text, true));
  EXPECT_EQ(read_sizes(file), (std::vector<std::size_t>{4096, 4096}));

  FakePlatform typed;
  typed.set_standard_input(bytes_of(text), StreamKind::terminal);
  OpenReader opened_terminal(typed, "", buffer);
  HandleReader& from_terminal = opened_terminal.reader;
  EXPECT_TRUE(from_terminal.terminal());
  EXPECT_EQ(read_all(from_terminal, 128), std::make_pair(text, true));
  EXPECT_EQ(read_sizes(typed), std::vector<std::size_t>(9, 128));
  EXPECT_FALSE(from_file.terminal());
}

// A reader that asks for as much as the buffer holds, or more, is read into
// directly: the buffer is not touched, and each read asks for what it asked.
TEST(HandleReader, AReadAsLargeAsTheBufferGoesStraightIntoTheReader) {
  const std::string text(10000, 'x');
  for (const std::size_t piece : {std::size_t{4096}, std::size_t{5000}}) {
    std::vector<std::uint8_t> buffer(4096, 0xEE);
    FakePlatform file;
    file.add_file("a.src", bytes_of(text));
    OpenReader opened(file, "a.src", buffer);
    HandleReader& reader = opened.reader;
    EXPECT_EQ(read_all(reader, piece), std::make_pair(text, true)) << piece;
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(4096, 0xEE)) << piece;
    EXPECT_EQ(read_sizes(file).front(), piece);
  }
}

// Interrupted reads are made again, a non-blocking handle that is not ready
// is waited for; "try again" from a blocking one, and any other failure,
// ends the input with the system's error.
TEST(HandleReader, ReadsAsARunReadsItsSource) {
  struct Case {
    const char* what;
    int error;          // of the first read
    bool non_blocking;
    int gives;          // the reader's error, 0 for the whole text
  };
  for (const Case& c : std::vector<Case>{{"interrupted", EINTR, false, 0},
                                         {"not ready, non-blocking", EAGAIN, true, 0},
                                         {"not ready, blocking", EAGAIN, false, EAGAIN},
                                         {"a read fault", EIO, false, EIO}}) {
    FakePlatform platform;
    platform.set_standard_input(bytes_of("head\r\nadd 1\r\n"));
    if (c.non_blocking) platform.set_non_blocking(Platform::STANDARD_INPUT);
    platform.on_call = [&](std::size_t, const testing::Call& call) -> std::optional<Fault> {
      static_cast<void>(call);
      if (call.kind == CallKind::read && read_sizes(platform).size() == 1) return Fault{.error = c.error};
      return std::nullopt;
    };
    OpenReader opened(platform, "", {});
    HandleReader& reader = opened.reader;
    const auto [text, whole] = read_all(reader, 128);
    EXPECT_EQ(whole, c.gives == 0) << c.what;
    EXPECT_EQ(text, c.gives == 0 ? "head\r\nadd 1\r\n" : "") << c.what;
    EXPECT_EQ(reader.error(), c.gives) << c.what;
  }
  FakePlatform none;
  OpenReader opened(none, "missing.src", {});
  HandleReader& missing = opened.reader;
  EXPECT_FALSE(missing.opened());
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(read_all(missing, 128).second, false);
}

// A file opened by name is closed once, however often its owner asks;
// standard input, which the reader did not open, is left open.
TEST(HandleReader, ClosesOnlyTheHandleItOpenedAndOnlyOnce) {
  FakePlatform platform;
  platform.add_file("a.src", bytes_of("head\r\n"));
  platform.set_standard_input(bytes_of("head\r\n"));
  int file_handle = -1;
  {
    OpenReader file(platform, "a.src", {});
    const OpenReader input(platform, "", {});
    file_handle = file.state.handle.handle;
    EXPECT_GT(file_handle, Platform::STANDARD_ERROR);
    file.reader.close();
  }
  std::vector<int> closed;
  for (const auto& call : platform.calls()) {
    if (call.kind == CallKind::close) closed.push_back(call.handle);
  }
  EXPECT_EQ(closed, std::vector<int>{file_handle});
}

// Each write goes out whole: cut short, interrupted or not ready, it is made
// on; a failure is kept, with the system's error, and nothing is written after it.
TEST(HandleWriter, EveryByteGoesOutOrTheFirstFailureIsKept) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;  // of the first writes, in turn
    bool non_blocking;
    int error;
  };
  const std::vector<Case> cases{
      {"whole", {}, false, 0},
      {"cut short", {Fault{.take = 1}, Fault{.take = 7}}, false, 0},
      {"interrupted", {Fault{.error = EINTR}, Fault{.error = EINTR}}, false, 0},
      {"not ready, non-blocking", {Fault{.error = EAGAIN}}, true, 0},
      {"not ready, blocking", {Fault{.error = EAGAIN}}, false, EAGAIN},
      {"a full disk after some bytes", {Fault{.take = 10}, Fault{.error = ENOSPC}}, false, ENOSPC},
      {"a write that takes nothing", {Fault{.take = 0}}, false, ENOSPC},
      {"a reader gone", {Fault{.error = EPIPE}}, false, EPIPE},
  };
  const std::string text(300, 'r');
  for (const Case& c : cases) {
    FakePlatform platform;
    if (c.non_blocking) platform.set_non_blocking(Platform::STANDARD_OUTPUT);
    std::size_t writes = 0;
    platform.on_call = [&](std::size_t, const testing::Call& call) -> std::optional<Fault> {
      if (call.kind != CallKind::write) return std::nullopt;
      return writes < c.faults.size() ? std::optional<Fault>(c.faults[writes++]) : std::nullopt;
    };
    OpenWriter opened(platform);
    HandleWriter& writer = opened.writer;
    EXPECT_EQ(writer.write(bytes_of(text)), c.error == 0) << c.what;
    EXPECT_EQ(writer.write(bytes_of("!")), c.error == 0) << c.what;
    EXPECT_EQ(writer.close(), c.error == 0) << c.what;
    EXPECT_EQ(writer.error(), c.error) << c.what;
    if (c.error == 0) {
      EXPECT_EQ(text_of(platform.standard_output()), text + "!") << c.what;
    } else {
      EXPECT_LT(platform.standard_output().size(), text.size()) << c.what;
      EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT).size(), c.faults.size()) << c.what;
    }
  }
  FakePlatform closing;
  closing.on_call = [](std::size_t, const testing::Call& call) -> std::optional<Fault> {
    if (call.kind == CallKind::close) return Fault{.error = EIO};
    return std::nullopt;
  };
  OpenWriter opened(closing);
  HandleWriter& late = opened.writer;
  EXPECT_TRUE(late.write(bytes_of("x")));
  EXPECT_FALSE(late.close());
  EXPECT_EQ(late.error(), EIO);
}

}  // namespace
}  // namespace triplet::textio
