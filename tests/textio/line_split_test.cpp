#include "textio/line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace triplet::textio {
namespace {

using Met = LineSplit::Met;

// The window's bytes, with CRs behind them where a split may read a block:
// a split that trusted a byte past the window's end would find a line end.
struct Window {
  explicit Window(const std::string& text) : bytes(text.begin(), text.end()) {
    bytes.resize(text.size() + SCAN_BLOCK, CR);
  }
  [[nodiscard]] const std::uint8_t* begin() const { return bytes.data(); }
  [[nodiscard]] const std::uint8_t* end() const { return bytes.data() + bytes.size() - SCAN_BLOCK; }
  std::vector<std::uint8_t> bytes;
};

struct Expected {
  std::size_t length;
  std::size_t consumed;
  std::size_t kept;
  Met met;
};

template <std::size_t LONGEST>
void expect_split(const std::string& text, bool last, const Expected& expected) {
  const Window window(text);
  const LineSplit split = split_line<LONGEST>(window.begin(), window.end(), last);
  const std::string shown = ::testing::PrintToString(text) + (last ? ", last" : "");
  EXPECT_EQ(split.met, expected.met) << shown;
  EXPECT_EQ(split.length, expected.length) << shown;
  EXPECT_EQ(split.consumed, expected.consumed) << shown;
  EXPECT_EQ(split.kept, expected.kept) << shown;
}

const std::string x16(16, 'x');
const std::string x17(17, 'x');
const std::string x40(40, 'x');

TEST(SplitLine, WhatAWindowHoldsOfItsFirstLine) {
  struct Case {
    std::string text;
    bool last;
    Expected expected;
  };
  const std::vector<Case> cases{
      {"ab\r\ncd", false, {2, 4, 0, Met::cr}},
      {"ab\rcd", false, {2, 3, 0, Met::cr}},
      {"\r\r\n", false, {0, 1, 0, Met::cr}},
      // A CR as the last byte: whether an LF follows is not known yet.
      {"ab\r", false, {0, 0, 3, Met::needs_more}},
      {"ab\r", true, {2, 3, 0, Met::cr}},
      {"ab", false, {0, 0, 2, Met::needs_more}},
      {"ab", true, {2, 2, 0, Met::window_end}},
      {"", false, {0, 0, 0, Met::needs_more}},
      {"", true, {0, 0, 0, Met::window_end}},
      // Ctrl-Z ends the line and is never consumed.
      {"\x1a\r\n", false, {0, 0, 0, Met::end_mark}},
      {"ab\x1a\r\n", false, {2, 2, 0, Met::end_mark}},
      {x40 + "\x1a", false, {40, 40, 0, Met::end_mark}},
      // Lines longer than a block: their bytes are taken whatever their length.
      {x16 + "\r\n", false, {16, 18, 0, Met::cr}},
      {std::string(300, 'x') + "\r\nab", false, {300, 302, 0, Met::cr}},
      // A short line so far is kept whole; of a longer one only a last CR.
      {x16, false, {0, 0, 16, Met::needs_more}},
      {x17, false, {17, 17, 0, Met::needs_more}},
      {x40 + "\r", false, {40, 40, 1, Met::needs_more}},
      {x40 + "\r", true, {40, 41, 0, Met::cr}},
      {x40, true, {40, 40, 0, Met::window_end}},
  };
  for (const Case& c : cases) {
    expect_split<ANY_LENGTH>(c.text, c.last, c.expected);
    // A reader of short lines sees the same of lines of up to 16 bytes.
    if (c.expected.length <= SHORT_LINE && c.text.size() <= SHORT_LINE + 2) {
      expect_split<SHORT_LINE>(c.text, c.last, c.expected);
    }
  }
}

TEST(SplitLine, AReaderOfShortLinesLearnsOnlyThatALineIsLonger) {
  expect_split<SHORT_LINE>(x17 + "\r\n", false, {0, 0, 0, Met::longer});
  expect_split<SHORT_LINE>(x40, false, {0, 0, 0, Met::longer});
  expect_split<SHORT_LINE>(x16 + "\r\n", false, {16, 18, 0, Met::cr});
  expect_split<SHORT_LINE>(x16 + "\x1a", false, {16, 16, 0, Met::end_mark});
  // Whether a CR just past the block ends a 16-byte line needs the byte behind it.
  expect_split<SHORT_LINE>(x16 + "\r", false, {16, 16, 1, Met::needs_more});
}

// The lines of `text` as a reader finds them that gets it `size` bytes at a
// time and puts the kept bytes in front of each: the same, for any size, as
// the lines of the whole text at once.
std::vector<std::string> lines_in_windows(const std::string& text, std::size_t size) {
  std::vector<std::string> lines;
  std::string line;
  std::string pending;
  std::size_t fed = 0;
  for (;;) {
    const bool last = fed == text.size();
    if (last && pending.empty()) return lines;  // the reader's end test
    const Window window(pending);
    const LineSplit split = split_line(window.begin(), window.end(), last);
    line.append(pending, 0, split.length);
    if (split.met == Met::needs_more) {
      pending = pending.substr(pending.size() - split.kept) + text.substr(fed, size);
      fed += text.substr(fed, size).size();
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (split.met != Met::cr) return lines;
    pending.erase(0, split.consumed);
  }
}

TEST(SplitLine, WindowsOfAnySizeSplitATextAsItSplitsWhole) {
  const std::string text = "a\r\nbb\rccc\r\n" + x40 + "\r\n\r\r\n" + std::string(300, 'e') + "\r" + x16 +
                           "\r\n" + x17 + "\rf\x1agarbage\r\n";
  const std::vector<std::string> whole = lines_in_windows(text, text.size());
  const std::vector<std::string> expected{"a", "bb", "ccc", x40, "", "", std::string(300, 'e'), x16, x17, "f"};
  EXPECT_EQ(whole, expected);
  for (const std::size_t size : {1U, 2U, 3U, 5U, 15U, 16U, 17U, 18U, 31U, 64U, 128U}) {
    EXPECT_EQ(lines_in_windows(text, size), expected) << size;
  }
  // Without Ctrl-Z the text's end ends the last line.
  EXPECT_EQ(lines_in_windows("ab\r\ncd", 1), (std::vector<std::string>{"ab", "cd"}));
}

// The fast stage's step is the split itself where the window goes on: for
// every short line and whatever stands behind its CR, the same length and
// the same start of the next line, in both forms; no step for a line that
// fills a block.
TEST(SplitLine, TheUncheckedStepSplitsAsTheSplitDoes) {
  for (std::size_t length = 0; length <= SHORT_LINE; ++length) {
    for (const std::string behind : {"", "\n", "\r", "\r\n", "x"}) {
      const std::string line = std::string(length, 'a') + (length < SHORT_LINE ? "\r" : "") + behind;
      const Window window(line + std::string(2 * SHORT_LINE, 'z'));
      const LineSplit split = split_line(window.begin(), window.end());
      const ByteBlock block(window.begin());
      for (const bool from_block : {false, true}) {
        std::size_t got_length = 99;
        const std::uint8_t* next = nullptr;
        const bool stepped = from_block ? split_unchecked<true>(block, window.begin(), got_length, next)
                                        : split_unchecked<false>(block, window.begin(), got_length, next);
        const std::string shown = ::testing::PrintToString(line) + (from_block ? ", LF from the block" : "");
        ASSERT_EQ(stepped, length < SHORT_LINE) << shown;
        if (!stepped) {
          EXPECT_EQ(got_length, 99U) << shown;
          continue;
        }
        EXPECT_EQ(split.met, Met::cr) << shown;
        EXPECT_EQ(got_length, split.length) << shown;
        EXPECT_EQ(next, window.begin() + split.consumed) << shown;
      }
    }
  }
}

// A terminal's Enter is CR LF to the rules; an LF whose pair does not fit
// the room waits.
TEST(SplitLine, ATerminalsEnterIsCrLf) {
  struct Case {
    std::string typed;
    std::size_t room;
    std::string put;
    std::size_t taken;
  };
  const std::vector<Case> cases{
      {"ab\ncd\n", 16, "ab\r\ncd\r\n", 6},
      {"ab\n", 3, "ab", 2},  // the LF's pair does not fit
      {"\n\n", 4, "\r\n\r\n", 2},
      {"a\rb", 2, "a\r", 2},  // a CR typed is a byte like any other
      {"", 8, "", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> to(c.room, 0);
    const TerminalExpansion done = expand_terminal_bytes(reinterpret_cast<const std::uint8_t*>(c.typed.data()),
                                                         c.typed.size(), to.data(), to.size());
    EXPECT_EQ(std::string(to.begin(), to.begin() + static_cast<long>(done.put)), c.put) << c.typed;
    EXPECT_EQ(done.taken, c.taken) << c.typed;
    EXPECT_EQ(done.crs, done.put - done.taken) << c.typed;
  }
}

}  // namespace
}  // namespace triplet::textio
