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
  HandleReader from_file(file, "a.src", buffer);
  EXPECT_EQ(read_all(from_file, 128), std::make_pair(text, true));
  EXPECT_EQ(read_sizes(file), (std::vector<std::size_t>{4096, 4096}));

  FakePlatform typed;
  typed.set_standard_input(bytes_of(text), StreamKind::terminal);
  HandleReader from_terminal(typed, "", buffer);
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
    HandleReader reader(file, "a.src", buffer);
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
    HandleReader reader(platform, "", {});
    const auto [text, whole] = read_all(reader, 128);
    EXPECT_EQ(whole, c.gives == 0) << c.what;
    EXPECT_EQ(text, c.gives == 0 ? "head\r\nadd 1\r\n" : "") << c.what;
    EXPECT_EQ(reader.error(), c.gives) << c.what;
  }
  FakePlatform none;
  HandleReader missing(none, "missing.src", {});
  EXPECT_FALSE(missing.opened());
  EXPECT_EQ(missing.error(), ENOENT);
  EXPECT_EQ(read_all(missing, 128).second, false);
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
    HandleWriter writer(platform);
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
  HandleWriter late(closing);
  EXPECT_TRUE(late.write(bytes_of("x")));
  EXPECT_FALSE(late.close());
  EXPECT_EQ(late.error(), EIO);
}

}  // namespace
}  // namespace triplet::textio
