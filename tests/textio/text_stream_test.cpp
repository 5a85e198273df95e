/*
 * Checks how a source is cut into lines and how code bytes are buffered and written, over a fake
 * platform that logs its calls and can be told to fail or shorten them. A test scripts the
 * platform, then binds, opens and uses a stream, and compares not only the lines or bytes but
 * often the number, size and order of the system calls. The streams of a test share one
 * StreamContext: a failure left pending there holds back reads and writes until leave_pending(0)
 * clears it, so a test that goes on after a failure resets it first.
 */
#include "textio/code_stream.h"
#include "textio/source_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"

namespace triplet::textio {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::CallKind;
using testing::FakePlatform;
using testing::Fault;
using testing::StreamKind;

std::string repeat(std::size_t count, char byte) { return std::string(count, byte); }

// Calls that a fault makes fail are in the log too, so they count: a write interrupted once, its
// repeat and the write at close make 3.
std::size_t count_calls(const FakePlatform& platform, CallKind kind) {
  std::size_t count = 0;
  for (const auto& call : platform.calls()) count += call.kind == kind ? 1 : 0;
  return count;
}

// The run's pattern of reading: one read_line, then one after each at_end that is false.
std::vector<std::string> read_as_a_run_does(SourceStream& stream) {
  // The first line is read without an end test, so an empty source still gives one line, the empty
  // one. The loop ends on a pending failure as well, since at_end is then true.
  std::vector<std::string> lines;
  BoundedText line;
  stream.read_line(line);
  lines.emplace_back(line.bytes().begin(), line.bytes().end());
  while (!stream.at_end()) {
    stream.read_line(line);
    lines.emplace_back(line.bytes().begin(), line.bytes().end());
  }
  return lines;
}

// The lines a fresh stream delivers from `source` on standard input, read in
// pieces of the given sizes.
std::vector<std::string> lines_from(const std::string& source, const std::vector<std::size_t>& read_sizes = {}) {
  FakePlatform platform;
  StreamContext context{platform};
  SourceStream stream{context};
  platform.set_standard_input(bytes_of(source));
  // The sizes are upper limits, taken in turn and begun again after the last: {9, 1} gives reads
  // of at most 9, 1, 9, 1 bytes and so on. An empty list sets no limit beyond what the stream asks
  // for.
  platform.set_input_read_sizes(read_sizes);
  stream.bind_name("");
  stream.open_for_reading();
  std::vector<std::string> lines = read_as_a_run_does(stream);
  // A failure would look like an early end of the source, because at_end turns true; this check
  // tells the two apart.
  EXPECT_EQ(context.pending_failure(), 0);
  return lines;
}

class StreamTest : public ::testing::Test {
 protected:
  // The order of these members matters: the context is built from the platform and the streams
  // from the context, and members are built in the order of their declaration and destroyed in
  // reverse.
  FakePlatform platform;
  StreamContext context{platform};
  SourceStream source{context};
  CodeStream code{context};

  // A fatal assertion in a helper returns from the helper alone, with no value. That is why both
  // open helpers return void, and why a test runs on after one of them has failed.
  void open_input(const std::string& bytes, StreamKind kind = StreamKind::pipe) {
    platform.set_standard_input(bytes_of(bytes), kind);
    source.bind_name("");
    source.open_for_reading();
    ASSERT_EQ(context.pending_failure(), 0);
  }

  void open_output(StreamKind kind) {
    platform.set_standard_output(kind);
    code.bind_name("");
    code.create_for_writing();
    ASSERT_EQ(context.pending_failure(), 0);
  }

  std::vector<std::string> lines_delivered() { return read_as_a_run_does(source); }

  // Reads one line with no end test around it, so that a test can count the reads of read_line
  // apart from those of at_end.
  std::string next_line() {
    BoundedText line;
    source.read_line(line);
    return {line.bytes().begin(), line.bytes().end()};
  }
};

TEST_F(StreamTest, LineRulesWhateverTheReadsDeliver) {
  const std::string a255 = repeat(255, 'a');
  std::string lf_only = "ab\n";  // 403 bytes and no CR
  for (int i = 0; i < 200; ++i) lf_only += "x\n";
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // An LF alone is an ordinary byte of the line; a CR, with or without an LF behind it, ends one.
  // A line keeps its first 255 bytes and the rest is passed over up to its end. The literals are
  // broken behind \x1a because a hex escape takes in every hex digit that follows, and the c and e
  // of the next words are such digits.
  const std::vector<Case> cases{
      {"ab\r\ncd\r\nef\r\n", {"ab", "cd", "ef"}},
      {"ab\ncd\nef\n", {"ab\ncd\nef\n"}},
      {"ab\rcd\ref\r", {"ab", "cd", "ef"}},
      {"ab\r\r\ncd\r\n", {"ab", "", "cd"}},
      {"ab\n\rcd\r\n", {"ab\n", "cd"}},
      {"ab\r\n\ncd\r\n", {"ab", "\ncd"}},
      {"ab\r\ncd\x1a" "ef\r\ngh\r\n", {"ab", "cd"}},
      {"ab\x1a" "cd\r\n", {"ab"}},
      {"ab\r\x1a" "cd\r\n", {"ab"}},
      {"ab\r\ncd", {"ab", "cd"}},
      {"ab\r\n" + repeat(300, 'a') + "\r\ncd\r\n", {"ab", a255, "cd"}},
      {"ab\r\n" + repeat(260, 'a') + "\x1a\r\ncd\r\n", {"ab", a255}},
      {"ab\r\n" + repeat(255, 'b') + "\r\ncd\r\n", {"ab", repeat(255, 'b'), "cd"}},
      {repeat(127, 'a') + "\r\ncd\r\n", {repeat(127, 'a'), "cd"}},
      {"ab\r\ncd\r\n\r\n", {"ab", "cd", ""}},
      {"ab\r\ncd\r\n\x1a", {"ab", "cd"}},
      {"", {""}},
      {lf_only, {lf_only.substr(0, 255)}},
  };
  // With {1} each CR and its LF arrive in different reads; the other lists cut the sources at
  // shifting places. The lines must come out the same for all of them.
  const std::vector<std::vector<std::size_t>> splits{{}, {1}, {7}, {3, 128, 2}};
  for (const auto& split : splits) {
    for (const Case& c : cases) {
      EXPECT_EQ(lines_from(c.bytes, split), c.lines) << "source of " << c.bytes.size() << " bytes, split " << split.size();
    }
  }
}

// Lines of 13 to 18 bytes fall on every place relative to the buffer's end,
// so both the one-step read of a short line and the general one are taken.
TEST_F(StreamTest, LinesAroundTheShortLimitOnEveryBufferBoundary) {
  // A line of 13 bytes with CR LF takes 15, so eight lines fill 120 bytes and the end of the first
  // 128 falls 8 bytes into the ninth. Forty lines run across several buffers, which moves the cut
  // from line to line for most lengths.
  for (std::size_t length = 13; length <= 18; ++length) {
    for (const std::string line_end : {"\r\n", "\r"}) {
      // This string hides the fixture's stream of the same name, which is not used here:
      // lines_from builds its own platform and stream for each source.
      std::string source;
      for (int line = 0; line < 40; ++line) source += std::string(length, static_cast<char>('a' + line % 26)) + line_end;
      EXPECT_EQ(lines_from(source), testing::reference_lines(bytes_of(source))) << length << " bytes a line";
    }
  }
}

TEST_F(StreamTest, ReadsAskFor128BytesOnlyWhenAByteIsWanted) {
  open_input(repeat(127, 'a') + "\r\ncd\r\n");
  EXPECT_EQ(next_line(), repeat(127, 'a'));
  // The CR was byte 128; the LF behind it needed a second read.
  EXPECT_EQ(count_calls(platform, CallKind::read), 2U);
  // The second read brought the rest of the source along with the LF, so neither this end test nor
  // the next line needs another one.
  EXPECT_FALSE(source.at_end());
  EXPECT_EQ(count_calls(platform, CallKind::read), 2U);
  EXPECT_EQ(next_line(), "cd");
  for (const auto& call : platform.calls()) {
    if (call.kind == CallKind::read) {
      EXPECT_EQ(call.size, STREAM_BUFFER_SIZE);
    }
  }
}

TEST_F(StreamTest, ThePhysicalEndIsNotRemembered) {
  open_input("ab");
  EXPECT_EQ(next_line(), "ab");
  const std::size_t reads = count_calls(platform, CallKind::read);
  EXPECT_TRUE(source.at_end());
  EXPECT_EQ(count_calls(platform, CallKind::read), reads + 1);
  EXPECT_EQ(next_line(), "");
  // Of the three further reads one is the end test's. The empty line makes two: one that brings
  // nothing, and one more that looks past the end because the line is still short of 255 bytes.
  EXPECT_EQ(count_calls(platform, CallKind::read), reads + 3);
}

// A line that the buffer's end cuts waits for the next read, which the line
// rules make whether its bytes are collected or kept in the buffer: one read
// for the rest, and at the physical end one more to look past it.
TEST(StreamReads, ACutLineTakesTheReadsOfTheLineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::size_t> read_sizes;
    std::vector<std::string> lines;
    std::vector<std::size_t> reads_after;  // the count of reads once each line is in
  };
  const std::string line_of_14 = "ifgoto #1 #255";
  // Traced for {9, 1}: the first read holds "ab", its CR LF and 5 bytes of the next line. The
  // reads of 1 and 9 bytes then bring its other 9 bytes and the CR, and the fourth read brings the
  // LF, hence 4. For 200 bytes without a line end, reads of 128 and 72 are followed by two empty
  // ones, again 4; for 255 bytes, 128 and 127 fill the line and a single empty read follows, hence
  // 3.
  const std::vector<Case> cases{
      {"ab\r\ncd", {}, {"ab", "cd"}, {1, 3}},
      {"ab\r\ncd\r\n", {6}, {"ab", "cd"}, {1, 2}},
      {"ab\r\ncd\r", {6}, {"ab", "cd"}, {1, 3}},
      {"ab\r\ncd\r", {7}, {"ab", "cd"}, {1, 2}},
      {"ab\r\ncd\r\nx\r\n", {7}, {"ab", "cd", "x"}, {1, 2, 2}},
      {"ab\r\ncd\rx\r\n", {7}, {"ab", "cd", "x"}, {1, 2, 2}},
      {"ab\r\ncdef\r\n", {6, 1, 1, 1}, {"ab", "cdef"}, {1, 5}},
      {"ab\r\n" + line_of_14 + "\r\nx\r\n", {9, 1}, {"ab", line_of_14, "x"}, {1, 4, 5}},
      {repeat(120, 'a') + "\r\n" + line_of_14 + "\r\n", {}, {repeat(120, 'a'), line_of_14}, {1, 2}},
      // At the physical end, a line still short of 255 bytes looks once more;
      // a full one does not.
      {repeat(200, 'a'), {}, {repeat(200, 'a')}, {4}},
      {repeat(300, 'a'), {}, {repeat(255, 'a')}, {4}},
      {repeat(255, 'a'), {}, {repeat(255, 'a')}, {3}},
      {repeat(250, 'a'), {2}, {repeat(250, 'a')}, {127}},
      {repeat(260, 'a'), {2}, {repeat(255, 'a')}, {131}},
      // A read that brings nothing within a line: the next read's bytes are
      // passed over from where it lands, up to the line's end, whatever a
      // kept CR left in front of it.
      {"h\r\n" + repeat(20, 'x') + "yy\r\nadd 1\r\n", {2, 1, 20, 0, 128}, {"h", repeat(20, 'x'), "add 1"}, {2, 5, 5}},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    StreamContext context{platform};
    SourceStream stream{context};
    platform.set_standard_input(bytes_of(c.bytes));
    platform.set_input_read_sizes(c.read_sizes);
    stream.bind_name("");
    stream.open_for_reading();
    // No end test stands between the lines, because at the physical end it would make a read of
    // its own and change the counts. The counts in reads_after run on from line to line; they do
    // not start again at zero.
    for (std::size_t index = 0; index < c.lines.size(); ++index) {
      BoundedText line;
      stream.read_line(line);
      const std::string what = "line " + std::to_string(index) + " of " + std::to_string(c.bytes.size()) + " bytes";
      EXPECT_EQ(std::string(line.bytes().begin(), line.bytes().end()), c.lines[index]) << what;
      EXPECT_EQ(count_calls(platform, CallKind::read), c.reads_after[index]) << what;
    }
    EXPECT_EQ(context.pending_failure(), 0);
  }
}

TEST_F(StreamTest, EndMarkIsNeverConsumed) {
  open_input("\x1a" "ab\r\n");
  // Ctrl-Z stays in the buffer, so each round meets the same byte again: the end test is true, the
  // line is empty, and the one read that brought it is enough for all three rounds.
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(source.at_end());
    EXPECT_EQ(next_line(), "");
  }
  EXPECT_EQ(count_calls(platform, CallKind::read), 1U);
}

TEST_F(StreamTest, AtEndIsFalseInFrontOfAnEmptyLine) {
  open_input("\r\n");
  // The end test asks whether a byte other than Ctrl-Z is there, not whether the line holds text.
  // The CR is such a byte, so an empty line still counts as a line to read.
  EXPECT_FALSE(source.at_end());
  EXPECT_EQ(next_line(), "");
  EXPECT_TRUE(source.at_end());
}

TEST_F(StreamTest, TerminalInputTurnsEachLfIntoCrLf) {
  platform.set_input_read_sizes({4, 3, 128, 128});
  // A line that ends exactly at the 128th byte leaves its LF's pair for the next refill.
  open_input("ab\ncd\n" + repeat(127, 'x') + "\n\n\n", StreamKind::terminal);
  // Five LFs were typed and five lines come out. An LF put off to the next refill must be neither
  // lost nor expanded twice; either would change the number of empty lines at the end.
  EXPECT_EQ(lines_delivered(), (std::vector<std::string>{"ab", "cd", repeat(127, 'x'), "", ""}));
  EXPECT_EQ(context.pending_failure(), 0);
}

TEST_F(StreamTest, TerminalLineIsDeliveredWithoutWaitingForMoreInput) {
  // "add 5" and its LF are exactly 6 bytes. Because the LF is turned into CR LF, the byte behind
  // the CR is already in the buffer when the line rules look for it; a bare CR there would call
  // for a second read, and a person typing would have to enter another line first.
  platform.set_input_read_sizes({6});  // a terminal hands over one typed line per read
  open_input("add 5\nsub 1\n", StreamKind::terminal);
  EXPECT_EQ(next_line(), "add 5");
  // Enter alone finished the line: nothing of the next line was asked for.
  EXPECT_EQ(count_calls(platform, CallKind::read), 1U);
}

TEST_F(StreamTest, FileStreamWritesWholeBuffersAndTheRestAtClose) {
  open_output(StreamKind::file);
  code.write_text(BoundedText(repeat(8, 'h')));
  code.write_line_end();
  // The header takes 8 + 2 = 10 bytes and the records 50 * 3 = 150, together 160: one full buffer
  // of 128, and 32 left for the close. On a file finish_write sends nothing by itself.
  for (int record = 0; record < 50; ++record) {
    code.write_text(std::array<std::uint8_t, 3>{0x0D, 0x0A, 0x1A});
    code.finish_write();
  }
  EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), (std::vector<std::size_t>{128}));
  code.close_stream();
  EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), (std::vector<std::size_t>{128, 32}));
  EXPECT_EQ(platform.standard_output().size(), 160U);
  // Bytes 10 to 12 are the first record. CR, LF and Ctrl-Z mean something only when a source is
  // read; the code stream passes them on unchanged.
  EXPECT_EQ(platform.standard_output()[10], 0x0D);
  EXPECT_EQ(platform.standard_output()[12], 0x1A);
  EXPECT_EQ(count_calls(platform, CallKind::close), 0U);  // standard output stays open
}

// The buffer goes out as the write that fills it is made, not at the next
// one: a record that fills it to its last byte is written at once.
TEST_F(StreamTest, TheRecordThatFillsTheBufferWritesItAtOnce) {
  open_output(StreamKind::file);
  code.write_text(BoundedText(repeat(3, 'h')));
  code.write_line_end();
  // 3 + 2 header bytes and 40 records of 3 make 125, so the next record ends exactly on byte 128.
  for (int record = 0; record < 40; ++record) {
    code.write_text(std::array<std::uint8_t, 3>{1, 2, 3});
    code.finish_write();
  }
  EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), std::vector<std::size_t>{});  // 125 bytes held
  code.write_text(std::array<std::uint8_t, 3>{4, 5, 6});
  code.finish_write();
  EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), (std::vector<std::size_t>{128}));
  ASSERT_EQ(platform.standard_output().size(), 128U);
  EXPECT_EQ(platform.standard_output().back(), 6);
}

TEST_F(StreamTest, DeviceStreamWritesAtEveryLineEndAndFinish) {
  open_output(StreamKind::device);
  EXPECT_TRUE(code.is_device());
  code.write_text(BoundedText(repeat(10, 'h')));
  code.write_line_end();
  for (int record = 0; record < 50; ++record) {
    code.write_text(std::array<std::uint8_t, 3>{1, 2, 3});
    code.finish_write();
  }
  code.close_stream();
  // The header goes out at its line end as 10 + 2 = 12 bytes, each record at its finish_write as
  // 3. The close makes a write even though the buffer is empty by then, hence the 0 at the end.
  std::vector<std::size_t> expected{12};
  expected.insert(expected.end(), 50, 3);
  expected.push_back(0);
  EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), expected);
}

TEST_F(StreamTest, ShortWriteToAFileIsAFailureAndToADeviceIsNot) {
  platform.on_call = [](std::size_t, const testing::Call& call) -> std::optional<Fault> {
    // The platform takes none of the bytes and reports no error, which on a file is the sign of a
    // full disk.
    if (call.kind == CallKind::write) return Fault{.take = 0};
    return std::nullopt;
  };
  open_output(StreamKind::file);
  code.write_text(BoundedText(repeat(200, 'a')));
  EXPECT_EQ(context.pending_failure(), DISK_FULL);

  // The failure has to go first: open_output asserts that none is pending, and a pending one would
  // keep the writes below from being made at all, so the test would prove nothing about devices.
  context.leave_pending(0);
  open_output(StreamKind::device);
  code.write_text(BoundedText(repeat(200, 'a')));
  code.finish_write();
  code.close_stream();
  EXPECT_EQ(context.pending_failure(), 0);
}

TEST_F(StreamTest, InterruptedAndPartialCallsAreCompleted) {
  // The counter lives in the lambda, which must be mutable to change it. Closes are let through
  // before the count, so the close of the source does not upset the turn of failing and succeeding
  // calls. The 11 bytes of output go out as 5, 5 and 1, each after an interrupted attempt.
  platform.on_call = [round = 0](std::size_t, const testing::Call& call) mutable -> std::optional<Fault> {
    if (call.kind == CallKind::close) return std::nullopt;
    // Every call is first interrupted, then every write takes 5 bytes at a time.
    if (++round % 2 == 1) return Fault{.error = EINTR};
    if (call.kind == CallKind::write) return Fault{.take = 5};
    return std::nullopt;
  };
  platform.add_file("in", bytes_of("head\r\nadd 1\r\n"));
  source.bind_name("in");
  source.open_for_reading();
  code.bind_name("out");
  code.create_for_writing();
  BoundedText line;
  source.read_line(line);
  code.write_text(line);
  code.write_line_end();
  source.read_line(line);
  code.write_text(line);
  source.close_stream();
  code.close_stream();
  EXPECT_EQ(context.pending_failure(), 0);
  EXPECT_EQ(platform.file("out"), bytes_of("head\r\nadd 1"));
}

TEST_F(StreamTest, NothingIsReadOrWrittenWhileAFailureIsPending) {
  open_input("ab\r\n");
  // Here 161 stands for a failed read and 160 below for a failed write, the codes that an EIO
  // leaves in the tests further down. With a failure pending at_end is true, so a loop that reads
  // up to the end stops.
  context.leave_pending(161);
  EXPECT_EQ(next_line(), "");
  EXPECT_TRUE(source.at_end());
  EXPECT_EQ(count_calls(platform, CallKind::read), 0U);

  context.leave_pending(0);
  open_output(StreamKind::device);
  context.leave_pending(160);
  code.write_text(BoundedText(std::string_view("xy")));
  code.write_line_end();
  code.finish_write();
  EXPECT_EQ(count_calls(platform, CallKind::write), 0U);
  // The close still writes out what the buffer holds, here nothing.
  code.close_stream();
  EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), (std::vector<std::size_t>{0}));
  // The close goes through without a failure of its own and leaves the earlier code in place, so
  // the first cause is the one that gets reported.
  EXPECT_EQ(context.pending_failure(), 160);
}

TEST_F(StreamTest, AFailedWriteLosesItsBytesAndKeepsTheRest) {
  platform.on_call = [failed = false](std::size_t, const testing::Call& call) mutable -> std::optional<Fault> {
    if (call.kind == CallKind::write && !failed) {
      failed = true;
      return Fault{.error = EIO};
    }
    return std::nullopt;
  };
  open_output(StreamKind::file);
  // The text is 132 bytes. The first 128 fill the buffer, and their write fails and drops them;
  // the last four still enter the buffer within the same call, though a failure is now pending.
  // The close then writes them, so the output is "tail" alone.
  code.write_text(BoundedText(repeat(128, 'a') + "tail"));
  EXPECT_EQ(context.pending_failure(), 160);
  code.close_stream();
  EXPECT_EQ(platform.standard_output(), bytes_of("tail"));
}

TEST_F(StreamTest, AFailedReadKeepsWhatThePhaseTook) {
  platform.on_call = [reads = 0](std::size_t, const testing::Call& call) mutable -> std::optional<Fault> {
    // Only reads that ask for a whole buffer are counted. The first brings "abc", the second fails
    // in the middle of the line; the line keeps those three bytes and the stream stays open.
    if (call.kind == CallKind::read && call.size == 128) {
      if (++reads == 2) return Fault{.error = EIO};
    }
    return std::nullopt;
  };
  platform.set_input_read_sizes({3});
  open_input("abcdef\r\n");
  EXPECT_EQ(next_line(), "abc");
  EXPECT_EQ(context.pending_failure(), 161);
  EXPECT_EQ(count_calls(platform, CallKind::read), 2U);
  EXPECT_EQ(source.state(), TextStream::State::open_for_reading);
}

TEST_F(StreamTest, NamesOfAnyLengthGoToThePlatformWhole) {
  for (const std::size_t length : {79U, 80U, 256U, 5000U}) {
    const std::string name = repeat(length, 'n');
    platform.add_file(name, bytes_of("x"));
    for (const bool writing : {false, true}) {
      // The index of the next call is taken before the name is bound, so the entry checked below
      // is the first call the stream makes for it, the opening of the file.
      const std::size_t before = platform.calls().size();
      // The cast gives both branches the type of the common base; without it the two stream types
      // have no type in common for the conditional. Opening needs the streams themselves, as each
      // has its own function for it.
      TextStream& stream = writing ? static_cast<TextStream&>(code) : source;
      stream.bind_name(name.c_str());
      writing ? code.create_for_writing() : source.open_for_reading();
      EXPECT_EQ(context.pending_failure(), 0) << length;
      EXPECT_EQ(platform.calls().at(before).name, name) << length;
      writing ? code.close_stream() : source.close_stream();
    }
  }
}

TEST_F(StreamTest, OpenFailuresLeaveTheStreamClosed) {
  platform.add_directory("dir");
  struct Case {
    std::string name;
    bool writing;
    std::uint16_t code;
  };
  // A missing name is an error only for reading, since writing would create the file. For writing
  // it is the directory in front of the name that is missing, which gives the other code.
  for (const Case& c : std::vector<Case>{{"absent", false, FILE_NOT_FOUND},
                                         {"absent/code", true, PATH_NOT_FOUND},
                                         {"dir", false, ACCESS_DENIED},
                                         {"dir", true, ACCESS_DENIED}}) {
    context.leave_pending(0);
    TextStream& stream = c.writing ? static_cast<TextStream&>(code) : source;
    stream.bind_name(c.name.c_str());
    c.writing ? code.create_for_writing() : source.open_for_reading();
    EXPECT_EQ(context.pending_failure(), c.code) << c.name;
    EXPECT_EQ(stream.state(), TextStream::State::closed) << c.name;
  }
  // POSIX systems let a directory be opened for reading, so a stream that turns it down after the
  // open must give the handle back; one left behind would show in this count.
  EXPECT_EQ(platform.open_handles(), 0U);
}

TEST_F(StreamTest, StateErrors) {
  source.open_for_reading();
  EXPECT_EQ(context.pending_failure(), NOT_BOUND);
  context.leave_pending(0);
  code.create_for_writing();
  EXPECT_EQ(context.pending_failure(), NOT_BOUND);
  context.leave_pending(0);
  // Bound, not opened: nothing to read from, write to or close.
  source.bind_name("");
  code.bind_name("");
  // True is the answer of an end test that fails, too. Only the pending code tells a stream that
  // was never opened from one that has reached its end.
  EXPECT_TRUE(source.at_end());
  EXPECT_EQ(context.pending_failure(), NOT_OPEN_FOR_READING);
  context.leave_pending(0);
  code.write_text(BoundedText(std::string_view("y")));
  EXPECT_EQ(context.pending_failure(), NOT_OPEN_FOR_WRITING);
  context.leave_pending(0);
  open_output(StreamKind::file);
  code.close_stream();
  EXPECT_EQ(context.pending_failure(), 0);
  // Closing ends the stream's open state even on standard output, whose handle is left open, so a
  // second close fails just as the close of a never opened stream does below.
  code.close_stream();
  EXPECT_EQ(context.pending_failure(), NOT_OPEN);
  context.leave_pending(0);
  source.close_stream();
  EXPECT_EQ(context.pending_failure(), NOT_OPEN);
}

TEST_F(StreamTest, OwnHandlesAreClosedAndAFailedCloseStillCloses) {
  platform.on_call = [](std::size_t, const testing::Call& call) -> std::optional<Fault> {
    if (call.kind == CallKind::close) return Fault{.error = EIO};
    return std::nullopt;
  };
  code.bind_name("code");
  code.create_for_writing();
  code.close_stream();
  // The same EIO leaves 161 at a read and 160 at a write; at a close it becomes the general
  // failure. The stream must not stay open over it, or its handle would still be counted.
  EXPECT_EQ(context.pending_failure(), GENERAL_FAILURE);
  EXPECT_EQ(code.state(), TextStream::State::closed);
  EXPECT_EQ(platform.open_handles(), 0U);
}

TEST_F(StreamTest, ATerminalReadThatBringsNothingEndsTheSourceMidLine) {
  // "sub #255", then Ctrl-D twice: the second read brings nothing.
  platform.set_input_read_sizes({5, 8, 0, 4});
  open_input("head\nsub #255x\n", StreamKind::terminal);
  EXPECT_EQ(lines_delivered(), (std::vector<std::string>{"head", "sub #255"}));
  const std::size_t reads = count_calls(platform, CallKind::read);
  EXPECT_EQ(reads, 3U);
  EXPECT_TRUE(source.at_end());
  EXPECT_EQ(next_line(), "");
  EXPECT_EQ(count_calls(platform, CallKind::read), reads);
}

TEST_F(StreamTest, ANonBlockingHandleIsWaitedForAndTheCallMadeAgain) {
  platform.set_non_blocking(Platform::STANDARD_INPUT);
  platform.set_non_blocking(Platform::STANDARD_OUTPUT);
  // Odd rounds fail, so the read and the write each fail once and succeed when repeated. The
  // source comes whole in one read and the device writes only at finish_write, which leaves one
  // success of each kind.
  platform.on_call = [round = 0](std::size_t, const testing::Call& call) mutable -> std::optional<Fault> {
    if ((call.kind == CallKind::read || call.kind == CallKind::write) && ++round % 2 == 1) {
      return Fault{.error = EAGAIN};
    }
    return std::nullopt;
  };
  open_input("ab\r\n");
  EXPECT_EQ(next_line(), "ab");
  platform.set_standard_output(StreamKind::device);
  code.bind_name("");
  code.create_for_writing();
  code.write_text(BoundedText(std::string_view("xy")));
  code.finish_write();
  EXPECT_EQ(context.pending_failure(), 0);
  EXPECT_EQ(platform.standard_output(), bytes_of("xy"));
  // Only the calls that move bytes or wait are kept. Each wait must stand between the failed call
  // and its repeat; a repeat without one would keep the processor busy until the handle is ready.
  std::vector<CallKind> moving;
  for (const auto& call : platform.calls()) {
    if (call.kind == CallKind::read || call.kind == CallKind::write || call.kind == CallKind::wait) {
      moving.push_back(call.kind);
    }
  }
  EXPECT_EQ(moving, (std::vector<CallKind>{CallKind::read, CallKind::wait, CallKind::read, CallKind::write,
                                           CallKind::wait, CallKind::write}));
}

TEST_F(StreamTest, AWriteIsMadeAgainAfterOneBreakAndGivenUpAfterTwo) {
  // Each write is interrupted `breaks` times, a break arriving with each.
  for (const int breaks : {1, 2}) {
    // Each round has a platform and context of its own, hiding the fixture's, so that a break
    // raised in the first cannot count towards the second.
    FakePlatform platform;
    StreamContext context{platform};
    CodeStream stream{context};
    platform.on_call = [left = breaks](std::size_t, const testing::Call& call) mutable -> std::optional<Fault> {
      if (call.kind != CallKind::write || left == 0) return std::nullopt;
      --left;
      return Fault{.error = EINTR, .raise_break = true};
    };
    platform.set_standard_output(StreamKind::pipe);
    stream.bind_name("");
    stream.create_for_writing();
    stream.write_text(BoundedText(repeat(130, 'a')));
    stream.close_stream();
    // Giving up leaves no failure pending, so the code alone does not tell the two rounds apart;
    // the bytes and the calls do. With one break the writes are the interrupted one, its repeat of
    // 128 bytes and the last 2 at close; with two, both attempts at the 128 bytes are interrupted
    // and the close writes nothing.
    EXPECT_EQ(context.pending_failure(), 0);
    EXPECT_EQ(stream.state(), TextStream::State::closed);
    // Given up: nothing more is written, the close included.
    EXPECT_EQ(platform.standard_output(), breaks == 1 ? bytes_of(repeat(130, 'a')) : Bytes{}) << breaks;
    EXPECT_EQ(count_calls(platform, CallKind::write), breaks == 1 ? 3U : 2U) << breaks;
  }
}

}  // namespace
}  // namespace triplet::textio
