// The library's API against the run over the scripted platform and the plain
// reading of the rules: the same bytes, the same lines, the same records.
#include "triplet/triplet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"

#if defined(__unix__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace triplet {
namespace {

using testing::Bytes;
using testing::bytes_of;

std::vector<Bytes> sources() {
  std::string many = "a header line\r\n";
  for (int line = 0; line < 300; ++line) many += (line % 2 == 0 ? "add " : "x #") + std::to_string(line) + " 7\r\n";
  return {{},
          bytes_of("hdr"),
          bytes_of("demo 1\r\nadd 5 #7\r\nsub #255\r\n"),
          bytes_of("h\r\nab\x1a" "cd\r\nmov 1 2\r\n"),
          bytes_of("unix\nline ends\nonly\n"),
          bytes_of("h\ra\r\r\nb\n\rc\r\n\n\r"),
          bytes_of(std::string(300, 'h') + "\r\n" + std::string(270, 'a') + "\r\ngoto 3"),
          bytes_of(many)};
}

// What the program writes for `source`, read from standard input into a file.
Bytes code_of_a_run(const Bytes& source) {
  testing::FakePlatform platform;
  platform.set_standard_input(source);
  platform.set_standard_output(testing::StreamKind::file);
  EXPECT_EQ(testing::run_translator(platform, {}), 0);
  return platform.standard_output();
}

TEST(Library, TranslatesInMemoryAsARunDoes) {
  for (const Bytes& source : sources()) {
    const Bytes want = code_of_a_run(source);
    EXPECT_EQ(want, testing::reference_run(source, false).code);
    Bytes code(want.size() + 8, 0xEE);
    const Translation translation = translate(source, code);
    ASSERT_EQ(translation.size, want.size());
    EXPECT_TRUE(translation.fitted);
    EXPECT_EQ(Bytes(code.begin(), code.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(code.back(), 0xEE);  // nothing past the code file's end
  }
}

TEST(Library, ASpanTooShortGetsTheCodeFilesStartAndItsWholeSize) {
  const Bytes source = sources().back();
  const Bytes want = code_of_a_run(source);
  EXPECT_EQ(translate(source, {}).size, want.size());
  EXPECT_FALSE(translate(source, {}).fitted);
  ASSERT_GT(want.size(), 900U);
  for (const std::size_t room : {1U, 127U, 128U, 129U, 900U}) {
    Bytes code(room, 0);
    const Translation translation = translate(source, code);
    EXPECT_EQ(translation.size, want.size()) << room;
    EXPECT_FALSE(translation.fitted) << room;
    EXPECT_EQ(code, Bytes(want.begin(), want.begin() + static_cast<long>(room))) << room;
  }
}

// translate() reads memory in place up to a few dozen bytes before the text's
// end, and copies the rest: every prefix of these sources puts the text's end
// (and so that switch) at another byte of a short line, a long one, a CR LF
// split in two, or a Ctrl-Z. In every form of the line loop.
TEST(Library, EveryEndOfTheTextTranslatesAsARunDoes) {
  const std::string long_line(40, 'z');
  const std::vector<std::string> sources = {
      "hdr\r\nadd 1 2\r\nsub #3\rmov 12 #250\r\n" + long_line + "\r\nx\r\njmp 7\r\n\x1a" "add 9\r\n",
      "h\r\n" + long_line + long_line + "\radd 1\r\r\n\r\nifgoto 1 2 3 4 5 6 7 8\r\n",
      std::string(20, 'h') + "\r\n" + "add 1 2\r\nadd 1 2\r\nadd 1 2\r\nadd 1 2\r\nadd 1 2\r\n"};
  for (const std::string_view form : testing::loop_forms_here()) {
    const testing::ForcedLineLoop forced(form);
    for (const std::string& whole : sources) {
      for (std::size_t size = 0; size <= whole.size(); ++size) {
        const Bytes source = bytes_of(whole.substr(0, size));
        const Bytes want = code_of_a_run(source);
        Bytes code(want.size(), 0);
        ASSERT_EQ(translate(source, code).size, want.size()) << size << ", " << form;
        EXPECT_EQ(code, want) << size << ", " << form;
      }
    }
  }
}

// A source on the caller's stack, which lies above the reader's own tail
// buffer (on the heap it may lie below): the windows end where the text does,
// wherever the caller's bytes are.
TEST(Library, ASourceOnTheStackEndsWhereItsTextDoes) {
  std::array<std::uint8_t, 64> held{};
  const std::string text = "h\r\nx\nadd 1\r\nsub 2 3\r\nmov 1";
  std::copy(text.begin(), text.end(), held.begin());
  for (std::size_t size = 0; size <= text.size(); ++size) {
    const std::span<const std::uint8_t> source(held.data(), size);
    const Bytes want = code_of_a_run(Bytes(source.begin(), source.end()));
    Bytes code(want.size() + 16, 0xEE);
    EXPECT_EQ(translate(source, code).size, want.size()) << size;
    EXPECT_EQ(Bytes(code.begin(), code.begin() + static_cast<long>(want.size())), want) << size;
  }
}

#if defined(__unix__)
// A source that ends where readable memory does, a page that may not be
// read behind it: translate() and SourceLines read up to the span's last
// byte, a Ctrl-Z there among them, and never one past it.
TEST(Library, NoByteIsReadPastTheSpan) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* const pages = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(::mprotect(static_cast<std::uint8_t*>(pages) + page, page, PROT_NONE), 0);
  std::string many = "h\r\n";
  while (many.size() < page - 64) many += "add 1 2\r\n";
  for (const std::string& text : {std::string("h\r\nadd 1 2\r\n\x1a"), std::string("h\r\nadd 1 2\r\nsub"),
                                  std::string("\x1a"), many + "\x1a", many + "mov"}) {
    std::uint8_t* const at = static_cast<std::uint8_t*>(pages) + page - text.size();
    std::copy(text.begin(), text.end(), at);
    const std::span<const std::uint8_t> source(at, text.size());
    const Bytes want = code_of_a_run(bytes_of(text));
    Bytes code(want.size(), 0);
    EXPECT_EQ(translate(source, code).size, want.size()) << text.size();
    EXPECT_EQ(code, want) << text.size();
    SourceLines lines(source);
    std::size_t count = 0;
    while (lines.next()) ++count;
    EXPECT_GT(count, 0U) << text.size();
  }
  ::munmap(pages, 2 * page);
}

// The library changes no handle of the process behind its caller's back: a
// closed standard input stays closed through a FileSource and a
// StandardOutput, until the program asks for it to be held. 0 where so.
int closed_input_held_only_when_asked() {
  ::close(0);
  std::array<std::uint8_t, 8> into{};
  {
    FileSource source("");
    const StandardOutput output;
    if (source.read(into) != -1 || ::fcntl(0, F_GETFD) != -1) return 1;
  }
  hold_closed_standard_handles();
  FileSource held("");
  return ::fcntl(0, F_GETFD) != -1 && held.read(into) == -1 ? 0 : 2;
}

TEST(Library, OnlyTheCallThatSaysSoHoldsAClosedStandardHandle) {
  EXPECT_EXIT(std::exit(closed_input_held_only_when_asked()), ::testing::ExitedWithCode(0), "");
}
#endif

// Memory is read in place a few thousand bytes at a time: a header line of
// each length in turn moves every later line across those windows' ends, a
// short one, one of 16 bytes, a long one and each line end split there.
TEST(Library, LinesAcrossTheWindowsInPlaceTranslateAsARunDoes) {
  std::string body;
  for (int line = 0; body.size() < 5000; ++line) {
    const std::string lines[] = {"add " + std::to_string(line % 256) + " #7\r\n", "mov 123 #45 6789\r\n",
                                 std::string(40, 'q') + "\r", "sub\r\n", "x\n"};
    body += lines[line % 5];
  }
  for (const std::string_view form : testing::loop_forms_here()) {
    const testing::ForcedLineLoop forced(form);
    for (std::size_t shift = 0; shift < 48; ++shift) {
      const Bytes source = bytes_of(std::string(shift, 'h') + "\r\n" + body);
      const Bytes want = code_of_a_run(source);
      Bytes code(want.size(), 0);
      ASSERT_EQ(translate(source, code).size, want.size()) << shift << ", " << form;
      EXPECT_EQ(code, want) << shift << ", " << form;
    }
  }
}

TEST(Library, SourceLinesAreTheLinesARunReads) {
  for (const Bytes& source : sources()) {
    std::vector<std::string> lines;
    SourceLines reader(source);
    while (const std::optional<Line> line = reader.next()) lines.emplace_back(line->text.begin(), line->text.end());
    EXPECT_EQ(lines, testing::reference_lines(source));
    EXPECT_FALSE(reader.next());  // and it stays at the end
  }
}

// A source read through a ByteSource that brings at most `most` bytes a read,
// or fails once `fail_after` bytes are read.
class ChunkedSource final : public ByteSource {
 public:
  ChunkedSource(const Bytes& bytes, std::size_t most, std::size_t fail_after = SIZE_MAX)
      : bytes_(bytes), most_(most), fail_after_(fail_after) {}
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    if (at_ >= fail_after_) return -1;  // error() says why
    const std::size_t moved = std::min({into.size(), most_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<long>(at_), moved, into.begin());
    at_ += moved;
    return static_cast<std::ptrdiff_t>(moved);
  }

  [[nodiscard]] int error() const override { return at_ >= fail_after_ ? EIO : 0; }

 private:
  const Bytes& bytes_;
  std::size_t most_;
  std::size_t fail_after_;
  std::size_t at_ = 0;
};

TEST(Library, SourceLinesFromAByteSourceAreTheSameInAnyChunks) {
  for (const Bytes& source : sources()) {
    for (const std::size_t most : {1U, 7U, 128U, 4096U}) {
      ChunkedSource chunks(source, most);
      SourceLines reader(chunks);
      std::vector<std::string> lines;
      std::uint64_t offset = 0;
      while (const std::optional<Line> line = reader.next()) {
        lines.emplace_back(line->text.begin(), line->text.end());
        EXPECT_EQ(line->offset, offset);  // each line starts where the one before ended
        offset += line->raw_length;
      }
      EXPECT_EQ(lines, testing::reference_lines(source)) << most;
      EXPECT_EQ(reader.text_end(), offset) << most;
      EXPECT_NE(reader.end_reason(), TextEnd::read_failed);
    }
  }
}

// A reader moved after any line, by construction and again by assignment,
// goes on where it stood, with the same offsets and ends; the one moved from
// gives no more lines.
TEST(Library, AMovedReaderGoesOnWhereItStood) {
  using Seen = std::tuple<std::string, std::uint64_t, LineEnd>;
  const auto read_all = [](SourceLines& reader, std::vector<Seen>& seen) {
    while (const std::optional<Line> line = reader.next()) {
      seen.emplace_back(std::string(line->text.begin(), line->text.end()), line->offset, line->end);
    }
  };
  for (const Bytes& source : sources()) {
    std::vector<Seen> whole;
    SourceLines unmoved(source);
    read_all(unmoved, whole);
    for (const bool from_chunks : {false, true}) {
      for (std::size_t before = 0; before <= std::min<std::size_t>(whole.size(), 4); ++before) {
        ChunkedSource chunks(source, 7);
        SourceLines first = from_chunks ? SourceLines(chunks) : SourceLines(source);
        std::vector<Seen> seen;
        for (std::size_t line = 0; line < before; ++line) {
          const std::optional<Line> next = first.next();
          ASSERT_TRUE(next.has_value());
          seen.emplace_back(std::string(next->text.begin(), next->text.end()), next->offset, next->end);
        }
        SourceLines second(std::move(first));
        EXPECT_FALSE(first.next().has_value());  // NOLINT(bugprone-use-after-move): it says it has ended
        if (const std::optional<Line> next = second.next()) {
          seen.emplace_back(std::string(next->text.begin(), next->text.end()), next->offset, next->end);
        }
        SourceLines third(std::span<const std::uint8_t>{});
        third = std::move(second);
        read_all(third, seen);
        EXPECT_EQ(seen, whole) << testing::text_of(source).substr(0, 20) << ", moved after " << before;
        EXPECT_EQ(third.text_end(), unmoved.text_end());
        EXPECT_EQ(third.end_reason(), unmoved.end_reason());
      }
    }
  }
}

// Where each line stands, what it takes of the source, how it ends, what is
// skipped, and which is the header: the facts a tool needs of a line besides
// its text. And why the text ended.
TEST(Library, EachLineSaysWhereItStandsAndHowItEnded) {
  struct Case {
    std::string source;
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, LineEnd>> lines;  // offset, raw, skipped, end
    bool end_mark;
  };
  const std::string long_line(300, 'a');
  const std::vector<Case> cases{
      {"", {{0, 0, 0, LineEnd::end_of_input}}, false},
      {"ab\r\ncd\rx", {{0, 4, 0, LineEnd::cr_lf}, {4, 3, 0, LineEnd::cr}, {7, 1, 0, LineEnd::end_of_input}}, false},
      {"ab\r\r\n", {{0, 3, 0, LineEnd::cr}, {3, 2, 0, LineEnd::cr_lf}}, false},
      {"h\r\n\x1a" "add 3 4\r\n", {{0, 3, 0, LineEnd::cr_lf}}, true},
      {"h\nadd 1 2\n\x1a\r\n", {{0, 10, 0, LineEnd::end_mark}}, true},
      {"h\r\n" + long_line + "\r\nx", {{0, 3, 0, LineEnd::cr_lf}, {3, 302, 45, LineEnd::cr_lf}, {305, 1, 0, LineEnd::end_of_input}}, false},
      {"h\r\n" + long_line + "\x1a", {{0, 3, 0, LineEnd::cr_lf}, {3, 300, 45, LineEnd::end_mark}}, true},
      {"h\r\n" + std::string(255, 'b') + "\r", {{0, 3, 0, LineEnd::cr_lf}, {3, 256, 0, LineEnd::cr}}, false},
  };
  for (const Case& c : cases) {
    const Bytes source = bytes_of(c.source);
    for (const std::size_t most : {1U, 128U}) {
      ChunkedSource chunks(source, most);
      SourceLines reader(chunks);
      std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, LineEnd>> got;
      EXPECT_EQ(reader.end_reason(), TextEnd::not_yet);
      while (const std::optional<Line> line = reader.next()) {
        EXPECT_EQ(line->header, got.empty());
        got.emplace_back(line->offset, line->raw_length, line->skipped, line->end);
      }
      EXPECT_EQ(got, c.lines) << testing::text_of(source).substr(0, 20) << " in reads of " << most;
      EXPECT_EQ(reader.end_reason(), c.end_mark ? TextEnd::end_mark : TextEnd::end_of_input)
          << testing::text_of(source).substr(0, 20);
      EXPECT_EQ(reader.error(), 0);
    }
  }
}

// What typing at a terminal hands a reader: each read brings what the user
// typed since the one before (the sizes, in turn; 0 is a Ctrl-D at its start).
class TypedSource final : public ByteSource {
 public:
  TypedSource(const Bytes& bytes, std::vector<std::size_t> sizes) : bytes_(bytes), sizes_(std::move(sizes)) {}
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    const std::size_t size = std::min({into.size(), sizes_[reads_++ % sizes_.size()], bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), size, into.begin());
    at_ += size;
    return static_cast<std::ptrdiff_t>(size);
  }
  [[nodiscard]] bool terminal() const override { return true; }

 private:
  const Bytes& bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t reads_ = 0;
  std::size_t at_ = 0;
};

// A source that is a terminal gives exactly the lines a run translates from
// one: Enter ends a line, the first read that brings nothing ends the text,
// even within a line, and a line's offset counts Enter as CR LF.
TEST(Library, ATerminalGivesTheLinesARunTranslatesFromOne) {
  struct Case {
    std::string typed;
    std::vector<std::size_t> reads;
  };
  const std::vector<Case> cases{
      {"demo\nadd 1 2\nsub #3\n", {5, 8, 7, 0}},
      {"head\nsub #255 and more", {5, 8, 0}},
      {"h\r\nx\ny\x1a" "z\n", {3, 2, 3, 0}},
      {"h\n" + std::string(300, 'a') + "\nadd 1\n", {2, 128, 128, 45, 6, 0}},
      {"h\n" + std::string(127, '\n') + "add 2\n", {2, 127, 6, 0}},  // more CR LF than one buffer holds
  };
  for (const Case& c : cases) {
    const Bytes typed = bytes_of(c.typed);
    testing::FakePlatform platform;
    platform.set_standard_input(typed, testing::StreamKind::terminal);
    platform.set_input_read_sizes(c.reads);
    platform.set_standard_output(testing::StreamKind::file);
    ASSERT_EQ(testing::run_translator(platform, {}), 0);

    TypedSource source(typed, c.reads);
    SourceLines reader(source);
    Bytes code;
    EncoderState state;
    std::uint64_t offset = 0;
    for (std::optional<Line> line; (line = reader.next());) {
      EXPECT_EQ(line->offset, offset) << c.typed;
      offset += line->raw_length;
      if (code.empty()) {
        code.assign(line->text.begin(), line->text.end());
        code.insert(code.end(), {CR, LF});
      } else {
        const CodeRecord record = translate_line(line->text, state);
        code.insert(code.end(), record.begin(), record.end());
      }
    }
    EXPECT_EQ(testing::text_of(code), testing::text_of(platform.standard_output())) << c.typed;
    EXPECT_EQ(reader.text_end(), offset) << c.typed;
  }
}

// TerminalBytes gives what was typed with each Enter as CR LF, to a reader
// of any size of read, and ends at the first read that brings nothing.
TEST(Library, TerminalBytesAreWhatARunReadsFromATerminal) {
  const Bytes typed = bytes_of("demo 1\n\x02\n\n" "after the end\n");
  for (const std::size_t asked : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
    TypedSource terminal(typed, {7, 3, 0, 14});
    TerminalBytes bytes(terminal);
    EXPECT_FALSE(bytes.terminal());
    std::string read;
    Bytes into(asked);
    for (std::ptrdiff_t got; (got = bytes.read(into)) > 0;) read.append(testing::text_of(Bytes(into.begin(), into.begin() + got)));
    EXPECT_EQ(read, "demo 1\r\n\x02\r\n\r\n") << asked;
    EXPECT_EQ(bytes.read(into), 0) << "the end stays the end";
  }
}

// Counts past 4 GiB stay right where size_t has 32 bits: a header line of
// more bytes than such a count holds, read whole.
TEST(Library, CountsPastFourGibibytes) {
#ifndef NDEBUG
  GTEST_SKIP() << "33 million reads: for the optimized builds, the cross builds among them";
#endif
  // Says it read what was asked and writes nothing: the stream's buffer keeps
  // its zero bytes, which end no line. So no time goes to making the bytes.
  class Zeros final : public ByteSource {
   public:
    explicit Zeros(std::uint64_t total) : left_(total) {}
    std::ptrdiff_t read(std::span<std::uint8_t> into) override {
      const auto moved = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left_));
      left_ -= moved;
      return static_cast<std::ptrdiff_t>(moved);
    }

   private:
    std::uint64_t left_;
  };
  constexpr std::uint64_t TOTAL = (std::uint64_t{1} << 32) + 300;
  Zeros zeros(TOTAL);
  SourceLines reader(zeros);
  const std::optional<Line> line = reader.next();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->raw_length, TOTAL);
  EXPECT_EQ(line->skipped, TOTAL - 255);
  EXPECT_EQ(line->end, LineEnd::end_of_input);
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.text_end(), TOTAL);
  EXPECT_EQ(reader.bytes_read(), TOTAL);
}

// A source that says it read more than it was asked for: one line's bytes,
// then a count past the room it was given.
class OverCountingSource final : public ByteSource {
 public:
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    if (reads_++ == 0) {
      const std::string_view line = "head\r\n";
      std::copy(line.begin(), line.end(), into.begin());
      return static_cast<std::ptrdiff_t>(line.size());
    }
    return static_cast<std::ptrdiff_t>(into.size()) + 1;
  }

 private:
  int reads_ = 0;
};

TEST(Library, AFailedReadEndsTheLinesAndIsSaid) {
  const Bytes source = bytes_of("head\r\nadd 1 2\r\nsub 3 4\r\n");
  ChunkedSource chunks(source, 8, 8);
  OverCountingSource over_counting;
  // The source's own cause, and none for a count that cannot be.
  for (auto [failing, cause] : {std::pair<ByteSource*, int>{&chunks, EIO}, {&over_counting, 0}}) {
    SourceLines reader(*failing);
    const std::optional<Line> first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(testing::text_of(Bytes(first->text.begin(), first->text.end())), "head");
    while (reader.next()) {
    }
    EXPECT_EQ(reader.end_reason(), TextEnd::read_failed);
    EXPECT_EQ(reader.error(), cause);
    EXPECT_EQ(reader.bytes_read(), 6U + (cause == EIO ? 2U : 0U));
  }
}

// Each translated line's record is the code file's at its code offset, the
// header's copy at 0, and each line is carried into with what the one before
// it left: from memory and from a source in small chunks alike.
TEST(Library, TranslatedLinesAreTheCodeFilesRecordsInPlace) {
  for (const Bytes& source : sources()) {
    Bytes code(translate(source, {}).size);
    ASSERT_TRUE(translate(source, code).fitted);
    for (const bool from_chunks : {false, true}) {
      ChunkedSource chunks(source, 7);
      TranslatedLines lines = from_chunks ? TranslatedLines(chunks) : TranslatedLines(source);
      EncoderState left;
      std::uint64_t number = 0;
      std::uint64_t code_end = 0;
      while (const TranslatedLine* got = lines.next()) {
        EXPECT_EQ(got->number, ++number);
        EXPECT_EQ(got->line.header, number == 1);
        EXPECT_EQ(std::tie(got->before.operation_code, got->before.operand1, got->before.operand2),
                  std::tie(left.operation_code, left.operand1, left.operand2));
        const std::span<const std::uint8_t> gives =
            got->line.header ? got->line.text : std::span<const std::uint8_t>(got->record);
        ASSERT_LE(got->code_offset + gives.size(), code.size());
        EXPECT_TRUE(std::equal(gives.begin(), gives.end(), code.begin() + static_cast<long>(got->code_offset)))
            << "line " << number;
        code_end = got->code_offset + gives.size() + (got->line.header ? 2 : 0);
        left = got->after;
      }
      EXPECT_EQ(code_end, code.size()) << testing::text_of(source).substr(0, 20);
      EXPECT_NE(lines.lines().end_reason(), TextEnd::not_yet);
    }
  }
}

// A reader started at any place that a reader of the same bytes gave goes
// on as that reader did: the same lines, records and places, and the same
// end of the text.
TEST(Library, TranslatedLinesGoOnFromAnyPlaceTheyGave) {
  using Seen = std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint64_t, LineEnd, std::uint64_t,
                          CodeRecord, std::uint64_t, std::uint16_t, std::uint8_t>;
  const auto seen_of = [](const TranslatedLine& got) {
    return Seen{std::string(got.line.text.begin(), got.line.text.end()), got.line.offset, got.line.raw_length,
                got.line.skipped, got.line.end, got.number, got.record, got.code_offset,
                got.after.operation_code, got.after.operand2};
  };
  for (const Bytes& source : sources()) {
    std::vector<Seen> whole;
    std::vector<LinePlace> places{LinePlace{}};
    TranslatedLines first(source);
    while (const TranslatedLine* got = first.next()) {
      whole.push_back(seen_of(*got));
      places.push_back(first.place());
    }
    for (std::size_t from = 0; from < places.size(); ++from) {
      // From memory, and from a source in chunks that starts at the place.
      const Bytes rest_of_source(source.begin() + static_cast<long>(from == 0 ? 0 : places[from].offset), source.end());
      ChunkedSource chunks(rest_of_source, 5);
      TranslatedLines streamed(chunks, places[from]);
      std::vector<Seen> streamed_rest;
      while (const TranslatedLine* got = streamed.next()) streamed_rest.push_back(seen_of(*got));
      EXPECT_EQ(streamed.lines().text_end(), first.lines().text_end());
      TranslatedLines again(source, places[from]);
      std::vector<Seen> rest;
      while (const TranslatedLine* got = again.next()) rest.push_back(seen_of(*got));
      EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + static_cast<long>(from), whole.end()))
          << testing::text_of(source).substr(0, 20) << ", from line " << from + 1;
      EXPECT_EQ(rest.size(), whole.size() - from);
      EXPECT_EQ(streamed_rest, rest);
      EXPECT_EQ(again.lines().text_end(), first.lines().text_end());
      EXPECT_EQ(again.lines().end_reason(), first.lines().end_reason());
      EXPECT_EQ(again.place().code_offset, first.place().code_offset);
    }
  }
}

// A document's lines are the translated lines, each with every byte up to
// its line end and the editor's line it starts on (CR, LF and CR LF each
// end one, a lone LF inside a run's line and in the bytes past the 255th
// too); and a reader from any place it gave goes on as it did.
TEST(Library, DocumentLinesAreWholeAndCountTheEditorsLines) {
  const std::string long_line = std::string(280, 'x') + "\n" + std::string(19, 'y');
  const std::string shown = "h\ra\nb\r\n\n\r" + long_line + "\r\nend\x1a" "after\n";
  const std::vector<std::pair<std::string, std::uint64_t>> want{
      {"h", 0}, {"a\nb", 1}, {"\n", 3}, {long_line, 5}, {"end", 7}};
  const Bytes source = bytes_of(shown);
  std::vector<std::pair<std::string, std::uint64_t>> got;
  DocumentLines lines(source);
  while (const DocumentLine* line = lines.next()) {
    got.emplace_back(std::string(line->bytes.begin(), line->bytes.end()), line->editor_line);
    EXPECT_EQ(line->bytes.data(), source.data() + line->translated.line.offset) << "they lie in the source";
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(lines.lines().lines().end_reason(), TextEnd::end_mark);

  // The editor's lines in front of `end`, counted byte by byte.
  const auto lines_before = [](const Bytes& bytes, std::uint64_t offset) {
    const auto end = static_cast<std::size_t>(offset);
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < end; ++at) {
      const bool cr_lf = bytes[at] == '\r' && at + 1 < end && bytes[at + 1] == '\n';
      if (bytes[at] == '\r' || bytes[at] == '\n') ++count;
      if (cr_lf) ++at;
    }
    return count;
  };
  std::vector<Bytes> all = sources();
  all.push_back(source);
  for (const Bytes& text : all) {
    TranslatedLines translated(text);
    DocumentLines document(text);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> whole;  // each line's offset and editor line
    std::vector<DocumentPlace> places{DocumentPlace{}};
    for (const DocumentLine* line; (line = document.next()) != nullptr;) {
      const TranslatedLine* same = translated.next();
      ASSERT_NE(same, nullptr);
      const Line& run = line->translated.line;
      EXPECT_EQ(std::tie(run.offset, run.raw_length, line->translated.number, line->translated.code_offset),
                std::tie(same->line.offset, same->line.raw_length, same->number, same->code_offset));
      EXPECT_EQ(line->translated.record, same->record);
      EXPECT_EQ(line->bytes.size(), run.raw_length - line_end_length(run.end));
      EXPECT_EQ(line->editor_line, lines_before(text, run.offset)) << testing::text_of(text).substr(0, 20);
      whole.emplace_back(run.offset, line->editor_line);
      places.push_back(document.place());
    }
    EXPECT_EQ(translated.next(), nullptr);
    for (std::size_t from = 0; from < places.size(); ++from) {
      DocumentLines again(text, places[from]);
      std::vector<std::pair<std::uint64_t, std::uint64_t>> rest;
      while (const DocumentLine* line = again.next()) rest.emplace_back(line->translated.line.offset, line->editor_line);
      EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + static_cast<long>(from), whole.end()));
      EXPECT_EQ(rest.size(), whole.size() - from);
      EXPECT_EQ(again.place().editor_line, document.place().editor_line);
    }
  }
}

// A code file read back through CodeFile, from memory or a source in any
// chunks: its header's pieces, CR LF and records are the code file's bytes
// again, each record read with the state the ones before it leave.
TEST(Library, ACodeFileIsReadBackAsARunWroteIt) {
  for (const Bytes& source : sources()) {
    Bytes code(translate(source, {}).size);
    ASSERT_TRUE(translate(source, code).fitted);
    for (const std::size_t most : {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{128}}) {
      ChunkedSource chunks(code, most);
      std::optional<CodeFile> read;
      if (most == SIZE_MAX) {
        read.emplace(code);
      } else {
        read.emplace(chunks);
      }
      CodeFile& file = *read;
      Bytes again;
      for (std::span<const std::uint8_t> piece = file.header_piece(); !piece.empty(); piece = file.header_piece()) {
        EXPECT_LE(piece.size(), CodeFile::CODE_READ);
        again.insert(again.end(), piece.begin(), piece.end());
      }
      EXPECT_EQ(file.header().length, again.size());
      EXPECT_TRUE(file.header().cr_lf && file.header().from_a_source());
      again.insert(again.end(), {CR, LF});
      EncoderState state;
      std::uint64_t number = 0;
      while (const std::optional<CodeFileRecord> got = file.next()) {
        EXPECT_EQ(got->number, ++number);
        EXPECT_EQ(got->offset, again.size());
        EXPECT_TRUE(got->reading.found());
        EXPECT_EQ(got->before.operation_code, state.operation_code);
        EXPECT_EQ(got->before.operand2, state.operand2);
        state = state_after(got->reading);
        again.insert(again.end(), got->record.begin(), got->record.end());
      }
      EXPECT_EQ(again, code) << testing::text_of(source).substr(0, 20) << ", in chunks of " << most;
      EXPECT_EQ(file.end(), CodeEnd::end_of_input);
      EXPECT_EQ(file.records(), number);
      EXPECT_EQ(file.offset(), code.size());
    }
  }
}

TEST(Library, ACodeFileSaysWhereAndWhyItsRecordsEnd) {
  struct Case {
    std::string code;
    CodeEnd end;
    std::uint64_t header_length;
    bool holds_end_mark;
    std::uint64_t records;
    std::size_t cut_bytes;
  };
  const std::vector<Case> cases{
      {"", CodeEnd::no_header_end, 0, false, 0, 0},
      {"head", CodeEnd::no_header_end, 4, false, 0, 0},
      {"head\r", CodeEnd::no_header_end, 4, false, 0, 0},
      {"head\rx\x02\x02\x02", CodeEnd::no_header_end, 4, false, 0, 0},
      {"hd\r\n", CodeEnd::end_of_input, 2, false, 0, 0},
      {"hd\r\n\x02\x06\x08\x02\x06", CodeEnd::cut_record, 2, false, 1, 2},
      {"hd\r\n\x02\x06\x08\x65\x01\x01\x02\x02\x02", CodeEnd::no_line_gives, 2, false, 2, 0},
      {"a\x1a" "b\r\n\x02\x02\x02", CodeEnd::end_of_input, 3, true, 1, 0},
      {std::string(300, 'h') + "\r\n", CodeEnd::end_of_input, 300, false, 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes code = bytes_of(c.code);
    for (const std::size_t most : {std::size_t{1}, std::size_t{4096}}) {
      ChunkedSource chunks(code, most);
      CodeFile file(chunks);
      while (file.next()) {
      }
      const std::string where = c.code.substr(0, 12) + ", in chunks of " + std::to_string(most);
      EXPECT_EQ(file.end(), c.end) << where;
      EXPECT_EQ(file.header().length, c.header_length) << where;
      EXPECT_EQ(file.header().holds_end_mark, c.holds_end_mark) << where;
      EXPECT_EQ(file.header().from_a_source(), c.header_length <= LONGEST_LINE && !c.holds_end_mark) << where;
      EXPECT_EQ(file.records(), c.records) << where;
      EXPECT_EQ(file.cut_bytes(), c.cut_bytes) << where;
      EXPECT_FALSE(file.next().has_value()) << where;  // and it stays ended
    }
  }
}

TEST(Library, AFailedReadOfACodeFileIsSaid) {
  const Bytes code = bytes_of("hd\r\n\x02\x02\x02\x02\x02\x02");
  // Fails after 8 bytes: inside the second record, with its first byte read.
  ChunkedSource chunks(code, 4, 8);
  CodeFile file(chunks);
  EXPECT_TRUE(file.next().has_value());
  EXPECT_FALSE(file.next().has_value());
  EXPECT_EQ(file.end(), CodeEnd::read_failed);
  EXPECT_EQ(file.error(), EIO);
  EXPECT_EQ(file.cut_bytes(), 1U);
  // A count past the room given is a failure too, with no cause to give.
  OverCountingSource over_counting;
  CodeFile over(over_counting);
  EXPECT_FALSE(over.next().has_value());
  EXPECT_EQ(over.header().length, 4U);
  EXPECT_TRUE(over.header().cr_lf);
  EXPECT_EQ(over.end(), CodeEnd::read_failed);
  EXPECT_EQ(over.error(), 0);
}

// The reading side: for a record and the state before it, the simplest line
// that gives it, how many lines do, and the state that line leaves.
TEST(Library, ARecordIsReadBackAsTheSimplestLineThatGivesIt) {
  struct Case {
    CodeRecord record;
    EncoderState before;
    const char* line;  // none: no line gives the record
    int readings;
  };
  const std::vector<Case> cases{
      {{0x02, 0x06, 0x08}, {}, "add 5 #7", 3},          // add plain, sub marked, ...
      {{0x17, 0x01, 0x01}, {}, "ifgoto #0", 2},         // 22 is reached only as a base code
      {{0x4a, 0x06, 0x07}, {.operation_code = 40}, "carry 5 6", 1},
      {{0x04, 0x02, 0x08}, {.operand2 = 7}, "mul 1", 4},  // the second empty, as the line before left it
      {{0x65, 0x01, 0x01}, {.operation_code = 356}, "carry #0", 2},  // 100 only as the code carried, modulo 256
      {{0x65, 0x01, 0x01}, {}, nullptr, 0},             // 100: no base code plus 0, 1, 32 or 33, nor 0 plus these
  };
  for (const Case& c : cases) {
    const RecordReading reading = read_record(c.record, c.before);
    EXPECT_EQ(reading.readings, c.readings) << (c.line ? c.line : "none");
    if (c.line == nullptr) {
      EXPECT_FALSE(reading.found());
      continue;
    }
    ASSERT_TRUE(reading.found()) << c.line;
    EXPECT_EQ(line_of(reading).view(), c.line);
    EncoderState state = c.before;
    EXPECT_EQ(translate_line(line_of(reading).view(), state), c.record) << c.line;
    const EncoderState after = state_after(reading);
    EXPECT_EQ(std::tie(after.operation_code, after.operand1, after.operand2),
              std::tie(state.operation_code, state.operand1, state.operand2)) << c.line;
  }
}

// Text passes as it is held: a std::string, a std::string_view, a
// std::span<const char>, a std::vector of chars or an array of bytes gives
// what its bytes give.
TEST(Library, TextPassesAsItIsHeld) {
  const std::string text = "hdr\r\nadd 5 #7\r\nsub 1\r\n";
  const Bytes bytes = bytes_of(text);
  const std::span<const char> chars(text.data(), text.size());
  Bytes want(translate(bytes, {}).size);
  translate(bytes, want);
  const std::vector<char> held_chars(text.begin(), text.end());
  std::array<std::uint8_t, 22> held_bytes{};
  ASSERT_EQ(text.size(), held_bytes.size());
  std::copy(text.begin(), text.end(), held_bytes.begin());
  for (const Translation size : {translate(text, {}), translate(std::string_view(text), {}), translate(chars, {}),
                                 translate(held_chars, {}), translate(held_bytes, {})}) {
    EXPECT_EQ(size.size, want.size());
  }
  // A literal is its text, without the 0 that closes it.
  EXPECT_EQ(translate("h", {}).size, 3U);
  Bytes code(want.size());
  translate(chars, code);
  EXPECT_EQ(code, want);
  EncoderState by_view;
  EncoderState by_span;
  EXPECT_EQ(translate_line("add 5 #7", by_view), translate_line(std::span<const char>(chars.subspan(5, 8)), by_span));
  EXPECT_EQ(split_fields("mov 1 2").reached, 3U);
  EXPECT_EQ(read_operand(std::string_view("#300")).value, 44);
  SourceLines lines(chars);
  ASSERT_TRUE(lines.next());
  const std::optional<Line> second = lines.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(std::string(second->text.begin(), second->text.end()), "add 5 #7");
}

// An editor's line breaks, however the text is cut into pieces: each CR,
// LF and CR LF once, a CR LF cut between its bytes grown by its LF, and the
// offsets from where the text starts; long runs of plain bytes and bytes
// above 0x7F between them, which the scan passes over eight at a time.
TEST(Library, EditorLineBreaksAreTheSameInAnyPieces) {
  using Breaks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  const std::string plain = "a plain run \xE9\x0E\x0B past eight";
  const std::vector<std::pair<std::string, Breaks>> cases{
      {"", {}},
      {"no break", {}},
      {"\r", {{0, 1}}},
      {"\n", {{0, 1}}},
      {"\r\n", {{0, 2}}},
      {"\n\r", {{0, 1}, {1, 2}}},
      {"\r\r\n\n", {{0, 1}, {1, 3}, {3, 4}}},
      {"a\rb\nc\r\nd", {{1, 2}, {3, 4}, {5, 7}}},
      {plain + "\r\n" + plain + "\n" + plain, {{26, 28}, {54, 55}}},
  };
  constexpr std::uint64_t FROM = 1000;
  for (const auto& [text, want] : cases) {
    Breaks shifted;
    for (const auto& [start, end] : want) shifted.emplace_back(FROM + start, FROM + end);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      for (std::size_t second = cut; second <= text.size(); ++second) {
        EditorLineBreaks breaks(FROM);
        Breaks got;
        const auto found = [&got](std::uint64_t start, std::uint64_t end) { got.emplace_back(start, end); };
        const auto grown = [&got](std::uint64_t end) { got.back().second = end; };
        const std::string_view all(text);
        breaks.scan(all.substr(0, cut), found, grown);
        breaks.scan(all.substr(cut, second - cut), found, grown);
        breaks.scan(all.substr(second), found, grown);
        EXPECT_EQ(got, shifted) << ::testing::PrintToString(text) << " cut at " << cut << " and " << second;
        EXPECT_EQ(breaks.offset(), FROM + text.size());
      }
    }
  }
}

// A word is a mnemonic exactly as a run looks it up: every one of the table
// by its name, and nothing else, however near.
TEST(Library, TheMnemonicsAreLookedUpAsARunLooksThemUp) {
  for (const Mnemonic& mnemonic : mnemonics()) EXPECT_EQ(base_code_of(mnemonic.name), mnemonic.base_code);
  for (const char* word : {"", "ADD", "ad", "addd", "add ", "ifgotoo", "ifgoto\r", "sqrt", "goto\x1a", "abcdefghij"}) {
    EXPECT_FALSE(base_code_of(word)) << word;
  }
  EXPECT_FALSE(base_code_of(std::string_view("add\0", 4)));
}

// The fields and the operands' values as translate_line takes them: what a
// tool that explains a line needs, from the rules themselves.
TEST(Library, FieldsAndOperandsAsTranslateLineTakesThem) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;  // as many as the line reaches
    std::vector<std::size_t> starts;
    std::string ignored;
  };
  const std::vector<Case> cases{
      {"", {""}, {0}, ""},
      {"add", {"add"}, {0}, ""},
      {"add ", {"add", ""}, {0, 4}, ""},
      {"add 5 #7", {"add", "5", "#7"}, {0, 4, 6}, ""},
      {" 5 1", {"", "5", "1"}, {0, 1, 3}, ""},
      {"add  5", {"add", "", "5"}, {0, 4, 5}, ""},
      {"add 1 2 3 4", {"add", "1", "2"}, {0, 4, 6}, "3 4"},
      {"add 1 2 ", {"add", "1", "2"}, {0, 4, 6}, ""},
      {"add\t1", {"add\t1"}, {0}, ""},
  };
  for (const Case& c : cases) {
    const Bytes line = bytes_of(c.line);
    const InstructionFields split = split_fields(line);
    ASSERT_EQ(split.reached, c.fields.size()) << c.line;
    for (std::size_t index = 0; index < split.reached; ++index) {
      EXPECT_EQ(std::string(split.fields[index].begin(), split.fields[index].end()), c.fields[index]) << c.line;
      EXPECT_EQ(split.starts[index], c.starts[index]) << c.line;
    }
    EXPECT_EQ(std::string(split.ignored.begin(), split.ignored.end()), c.ignored) << c.line;
    // The split gives the record translate_line gives.
    EncoderState by_line;
    const CodeRecord record = translate_line(line, by_line);
    std::uint16_t code = 0;
    for (const Mnemonic& mnemonic : mnemonics()) {
      if (std::string(split.fields[0].begin(), split.fields[0].end()) == mnemonic.name) code = mnemonic.base_code;
    }
    const OperandReading first = read_operand(split.fields[1]);
    const OperandReading second = read_operand(split.fields[2]);
    code = static_cast<std::uint16_t>(code + (first.marked ? 0 : FIRST_OPERAND_PLAIN) +
                                      (split.fields[2].empty() || second.marked ? 0 : SECOND_OPERAND_PLAIN));
    EXPECT_EQ(record, (CodeRecord{static_cast<std::uint8_t>(code + 1), static_cast<std::uint8_t>(first.value + 1),
                                  static_cast<std::uint8_t>(split.fields[2].empty() ? 1 : second.value + 1)}))
        << c.line;
  }

  struct Operand {
    std::string field;
    bool marked;
    std::int64_t sum;
    bool exact;
    std::uint8_t value;
  };
  for (const Operand& o : std::vector<Operand>{{"", false, 0, true, 0},
                                               {"#7", true, 7, true, 7},
                                               {"300", false, 300, true, 44},
                                               {"sub", false, 7440, true, 16},
                                               {"##5", true, -125, true, 131},
                                               {"-1", false, -29, true, 227},
                                               {std::string(30, '9'), false, 0, false, 255}}) {
    const OperandReading reading = read_operand(bytes_of(o.field));
    EXPECT_EQ(reading.marked, o.marked) << o.field;
    EXPECT_EQ(reading.exact, o.exact) << o.field;
    if (o.exact) {
      EXPECT_EQ(reading.sum, o.sum) << o.field;
    }
    EXPECT_EQ(reading.value, o.value) << o.field;
  }
}

TEST(Library, TranslateLineCarriesTheValuesFromLineToLine) {
  EncoderState state;
  testing::ReferenceState reference;
  for (const std::string& line : std::vector<std::string>{"add 5 #7", "sub #255", "", "x 1", "mov 300 ##5", std::string(270, 'a')}) {
    const CodeRecord got = translate_line(bytes_of(line), state);
    const std::string kept = line.substr(0, 255);
    EXPECT_EQ(got, testing::reference_record(kept, reference)) << line;
    EXPECT_EQ(state.operation_code, reference.operation_code) << line;
    EXPECT_EQ(state.operand2, reference.operand2) << line;
  }
}

}  // namespace
}  // namespace triplet
