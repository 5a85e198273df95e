/*
 * Checks how an instruction line becomes an operation code and two operand values, from whole
 * lines down to the field scan, the mnemonic lookup and the arithmetic of a numeral. The line
 * tests pass a BoundedText and an EncoderState to the translate functions. That state hands the
 * code and the second operand on to the next line, so a test either makes a fresh one for each
 * line or sends lines in order through one. Many expected values stand in tables here, while those
 * for short lines come from the reference model.
 */
#include "encoder/encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <string>
#include <vector>

#include "encoder/short_line.h"
#include "support/reference_model.h"

namespace triplet::encoder {
namespace {

// A view, not a copy: the characters must outlive the span returned.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text(std::span<const std::uint8_t> field) { return {field.begin(), field.end()}; }

// The values as the encoder holds them, before a code record adds one to each: the operation code
// in 16 bits, the operands already reduced modulo 256.
struct LineCase {
  std::string line;
  std::uint16_t operation_code;
  std::uint8_t operand1;
  std::uint8_t operand2;
};

// The quotes around the line make leading and trailing spaces visible in a failure.
void expect_values(const std::string& line, const TranslatedLine& got, const LineCase& want) {
  EXPECT_EQ(got.operation_code, want.operation_code) << '"' << line << '"';
  EXPECT_EQ(got.operand1, want.operand1) << '"' << line << '"';
  EXPECT_EQ(got.operand2, want.operand2) << '"' << line << '"';
}

// The encoder's two forms: short lines in one step where translate_line
// takes them so, and every line field by field. Both must give the same.
struct Form {
  const char* name;
  TranslatedLine (*translate)(const BoundedText&, EncoderState&);
};
constexpr std::array<Form, 2> FORMS{{{"translate_line", translate_line},
                                     {"translate_line_by_fields", translate_line_by_fields}}};

// Each line as the first instruction line of a run.
TEST(TranslateLine, FirstLineOfARun) {
  // A plain first operand adds 1 to the base code, even when it is empty, and a plain second one
  // adds 32, but only when it is not empty. So "ifgoto 1 2" gives 22 + 1 + 32 = 55, and "goto"
  // gives 20 + 1 = 21. An unknown mnemonic builds on the code in the state, here still 0, which is
  // why "abcdefg 1 2" gives 33.
  const std::vector<LineCase> cases{
      {"add 5 6", 33, 5, 6},        {"add #5 #6", 0, 5, 6},     {"add 5 #6", 1, 5, 6},
      {"sub #5 #6", 1, 5, 6},       {"sin 3", 7, 3, 0},         {"goto #12", 20, 12, 0},
      {"goto", 21, 0, 0},           {"ifgoto 1 2", 55, 1, 2},   {"ifgoto #1 #2", 22, 1, 2},
      {"", 1, 0, 0},                {"add  5 6", 33, 0, 5},     {" add 5", 33, 96, 5},
      {"add 5 ", 1, 5, 0},          {"add 5 6 7", 33, 5, 6},    {"tg 255 256", 41, 255, 0},
      {"mov #0 #0", 11, 0, 0},      {"abs #", 19, 0, 0},        {"sub 7 #", 2, 7, 0},
      {"goto ##5", 20, 131, 0},     {"#add", 1, 0, 0},          {"ADD 5 6", 33, 5, 6},
      {"add\t1 2", 1, 2, 0},        {std::string(255, 'a'), 1, 0, 0},
      {"add 1" + std::string(250, ' '), 1, 1, 0},               {"mov #0012", 11, 12, 0},
      {"mov #1000", 11, 232, 0},    {"step 5\n6 1", 43, 126, 1},
      // Mnemonic fields that fill or pass the first eight bytes.
      {"abcdefg 1 2", 33, 1, 2},    {"abcdefgh 1 2", 33, 1, 2}, {"abcdefghi #1", 0, 1, 0},
      {"ifgoto#1", 1, 0, 0},        {"ifgoto 1", 23, 1, 0},     {"abcdefgh", 1, 0, 0},
  };
  for (const Form& form : FORMS) {
    SCOPED_TRACE(form.name);
    for (const LineCase& c : cases) {
      // Made anew for each case, or an unknown mnemonic would add to the code of the case before.
      EncoderState state;
      expect_values(c.line, form.translate(BoundedText(c.line), state), c);
    }
  }
}

// One run, each line starting from the state the line before it left.
TEST(TranslateLine, CarriesOperationCodeAndSecondOperand) {
  const std::vector<LineCase> run{
      {"add 5 6", 33, 5, 6},   {"sin 3", 7, 3, 6},    {"foo 1 2", 40, 1, 2},
      {"ADD 5 6", 73, 5, 6},   {"", 74, 0, 6},        {"goto #12", 20, 12, 6},
      {"abs #", 19, 0, 6},     {"mul #7 #255", 2, 7, 255}, {"sign 1", 17, 1, 255},
  };
  for (const Form& form : FORMS) {
    SCOPED_TRACE(form.name);
    EncoderState state;
    for (const LineCase& c : run) expect_values(c.line, form.translate(BoundedText(c.line), state), c);
  }
}

TEST(TranslateLine, EveryMnemonicGivesItsBaseCode) {
  for (const OperationEntry& entry : OPERATION_TABLE) {
    // Both operands are marked and add nothing, so the bare base code must come out; a mnemonic
    // that was not found would leave 999.
    EncoderState state{.operation_code = 999};
    const std::string line = std::string(entry.mnemonic) + " #1 #2";
    EXPECT_EQ(translate_line(BoundedText(line), state).operation_code, entry.base_code) << line;
  }
}

TEST(TranslateLine, OperationCodeOfUnknownMnemonicsAddsUpAndWraps) {
  EncoderState state;
  translate_line(BoundedText(std::string_view("add 1 2")), state);
  // The first line leaves 33 and each of these eight adds another 33: 9 * 33 = 297, more than a
  // byte holds, so the state must keep the full code.
  for (int line = 0; line < 8; ++line) translate_line(BoundedText(std::string_view("x 1 2")), state);
  EXPECT_EQ(state.operation_code, 297);

  state.operation_code = 65535;
  EXPECT_EQ(translate_line(BoundedText(std::string_view("x")), state).operation_code, 0);
}

// Lines of up to 16 bytes are read as one block, with bytes behind the line
// in it: whatever those bytes are, and whatever the fields' lengths and
// marks, the values are those of the plain reading of the rules.
TEST(TranslateLine, ShortLinesDoNotDependOnTheBytesBehindThem) {
  std::vector<std::string> lines{"", " ", "  ", "   ", "#", "# #", "a #", "tg", "ifgoto", "ifgoto#", "abcdefg"};
  for (const std::string field : {"", "#", "##", "7", "#7", "42", "#42", "255", "#255", "1000", "#1000", "12345"}) {
    for (const std::string other : {"", "#", "9", "#300", "77777"}) {
      lines.push_back("mul " + field + " " + other);
      lines.push_back("x " + other + " " + field + " ");
    }
  }
  for (const std::string_view behind : {"", " ", "#", "1", "  #", "# 9 #", "\r\n#", "\x1a"}) {
    for (const std::string& text : lines) {
      if (text.size() > SHORT_LINE) continue;
      BoundedText line(text);
      // The tail is written after the line is built and lies outside its size, so only a read past
      // the end can see it.
      std::uint8_t* tail = line.end_for_copy();
      for (std::size_t at = 0; at < SHORT_LINE + SHORT_LINE_OVER_READ; ++at) {
        // An empty pattern stands for zero bytes and is tested first, since the modulo would
        // otherwise divide by zero.
        tail[at] = behind.empty() ? 0 : static_cast<std::uint8_t>(behind[at % behind.size()]);
      }
      testing::ReferenceState reference{123, 45, 67};
      const auto want = testing::reference_record(text, reference);
      const auto check = [&](const TranslatedLine& got, const char* path) {
        // A record holds each value plus one, modulo 256. From the starting state an empty line
        // gives code 123 + 1 = 124 and so the byte 125, and a kept second operand of 67 gives 68.
        EXPECT_EQ(static_cast<std::uint8_t>(got.operation_code + 1), want[0]) << '"' << text << "\" " << path;
        EXPECT_EQ(static_cast<std::uint8_t>(got.operand1 + 1), want[1]) << '"' << text << "\" " << path;
        EXPECT_EQ(static_cast<std::uint8_t>(got.operand2 + 1), want[2]) << '"' << text << "\" " << path;
      };
      EncoderState whole{.operation_code = 123, .operand1 = 45, .operand2 = 67};
      // Copied before the first call, because each translation changes the state it is given.
      EncoderState in_place = whole;
      check(translate_line(line, whole), "translate_line");
      check(translate_short_line(line.data(), line.size(), in_place), "in place");
    }
  }
}

// The numerals spread their bytes over 16-bit lanes, by an unpack where the
// target has one and by shifts where not; both must agree.
TEST(TranslateLine, BothWaysOfSpreadingANumeralAgree) {
  for (const std::uint32_t four : {0x00000000U, 0xFFFFFFFFU, 0x32353523U, 0x80FF017FU, 0x12345678U}) {
    // The first byte lowest, on a machine of either byte order.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(four), static_cast<std::uint8_t>(four >> 8),
                                   static_cast<std::uint8_t>(four >> 16), static_cast<std::uint8_t>(four >> 24)};
    EXPECT_EQ(detail::bytes_in_lanes(bytes), detail::in_lanes(four)) << std::hex << four;
    // The fourth byte must fill the top lane alone: 0x12345678 leaves 0x12 there, with zero above
    // it.
    EXPECT_EQ(detail::in_lanes(four) >> 48, bytes[3]) << std::hex << four;
  }
}

TEST(ScanField, FieldsAndCursorAfterEachScan) {
  struct ScanCase {
    std::string line;
    std::string fields[3];
    std::int16_t cursors[3];
  };
  // Cursors count from 1. A field ended by a space leaves the cursor just past that space; one
  // that runs to the line's end leaves minus the line's length. A scan from there gives an empty
  // field and length plus one, and the next gives minus the length again, as "goto" shows with -4,
  // 5, -4. For the empty line minus the length is 0, so 0 also has to mean that the line is used
  // up.
  const std::vector<ScanCase> cases{
      {"add 5 6", {"add", "5", "6"}, {5, 7, -7}},
      {"sin 3", {"sin", "3", ""}, {5, -5, 6}},
      {"goto", {"goto", "", ""}, {-4, 5, -4}},
      {"", {"", "", ""}, {0, 1, 0}},
      {"add  5 6", {"add", "", "5"}, {5, 6, 8}},
      {" add 5", {"", "add", "5"}, {2, 6, -6}},
      {"add 5 ", {"add", "5", ""}, {5, 7, -6}},
      {"add 5 6 7", {"add", "5", "6"}, {5, 7, 9}},
      {"add\t1 2", {"add\t1", "2", ""}, {7, -7, 8}},
      {std::string(255, 'a'), {std::string(255, 'a'), "", ""}, {-255, 256, -255}},
  };
  for (const ScanCase& c : cases) {
    const BoundedText line(c.line);
    // Carried through all three scans, since each takes up where the last one stopped.
    std::int16_t cursor = 1;
    for (int scan = 0; scan < 3; ++scan) {
      EXPECT_EQ(text(scan_field(line, cursor)), c.fields[scan]) << '"' << c.line << "\" scan " << scan;
      EXPECT_EQ(cursor, c.cursors[scan]) << '"' << c.line << "\" scan " << scan;
    }
  }
}

TEST(LookupOperation, MatchesOnlyExactMnemonics) {
  for (const std::string_view miss : {"", "ADD", "Add", "ad", "adds", "add ", "ifgot", "goto\n"}) {
    // A miss must leave the code untouched: that is how an unknown mnemonic carries the previous
    // line's code on.
    std::uint16_t code = 777;
    lookup_operation(bytes(miss), code);
    EXPECT_EQ(code, 777) << '"' << miss << '"';
  }
  std::uint16_t code = 777;
  lookup_operation(bytes("ifgoto"), code);
  EXPECT_EQ(code, 22);
}

TEST(NumeralValue, WeightedBytesModulo256) {
  // Each byte counts as its value less that of '0', weighted by powers of ten, whether or not it
  // is a digit. "-1" is -3 * 10 + 1 = -29, which is 227 modulo 256. A mark is not stripped here,
  // so "#5" is -13 * 10 + 5 = -125, or 131. From the ninth byte from the right on, the weight is a
  // multiple of 256 and the byte no longer matters.
  const std::vector<std::pair<std::string, int>> cases{
      {"", 0},    {"7", 7},      {"42", 42},    {"255", 255}, {"256", 0},   {"300", 44},
      {"999", 231}, {"007", 7},  {"a", 49},     {"A", 17},    {"-1", 227},  {"#5", 131},
      {"add", 96}, {"1\t2", 224}, {"0012", 12}, {"0255", 255}, {"1000", 232}, {"123456789", 21},
  };
  for (const auto& [numeral, value] : cases) {
    EXPECT_EQ(numeral_value(bytes(numeral)), value) << '"' << numeral << '"';
  }
}

}  // namespace
}  // namespace triplet::encoder
