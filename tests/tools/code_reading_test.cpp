// Reading code files back: every code file that triplet writes has a source
// that gives the very same bytes, and the readings are the simplest.
#include "code_reading.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "triplet/triplet.h"

namespace triplet::dump {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The first call gets an empty output and serves only to learn the size; the second fills a buffer
// of exactly that size.
Bytes translated(const Bytes& source) {
  Bytes code(translate(source, {}).size);
  translate(source, code);
  return code;
}

// Gives nothing when `code` was read into `out`, else the message that says why it could not be.
std::optional<std::string> read(const Bytes& code, bool source, std::string& out) {
  return read_code(code, source, out);
}

// Sources of every kind of line: mnemonics, near-mnemonics, marks, empty
// fields, long numerals, junk bytes, lone LFs, Ctrl-Z.
Bytes random_source(std::mt19937& random) {
  const std::vector<std::string> firsts{"add", "sub", "ifgoto", "goto", "ADD", "ad", "", "x", "sign", "tg"};
  const std::vector<std::string> operands{"", "0", "5", "255", "256", "300", "#7", "##5", "#", "a", "1000", "12\t3"};
  std::string source = random() % 4 == 0 ? "" : "head " + std::to_string(random() % 1000);
  source += "\r\n";
  const std::size_t lines = random() % 40;
  for (std::size_t line = 0; line < lines; ++line) {
    source += firsts[random() % firsts.size()];
    const std::size_t fields = random() % 4;
    for (std::size_t field = 0; field < fields; ++field) source += " " + operands[random() % operands.size()];
    // About one line in ten ends in a lone LF, which does not end a source line, so the next
    // line's text runs on in the same one.
    source += random() % 10 == 0 ? "\n" : "\r\n";
  }
  // The literal is split because "a" and "f" are hexadecimal digits and would be taken into the
  // \x1a escape.
  if (random() % 8 == 0) source += "\x1a" "after the end\r\n";
  return bytes_of(source);
}

TEST(CodeReading, EveryCodeFileHasASourceThatGivesItBack) {
  // The fixed seed gives the same sources on every run, so the round printed by a failure can be
  // repeated.
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    const Bytes source = random_source(random);
    const Bytes code = translated(source);
    std::string written;
    ASSERT_EQ(read(code, true, written), std::nullopt) << round;
    // The codes are compared, not the sources: the text read back may differ from the random one
    // so long as it translates to the same bytes.
    EXPECT_EQ(translated(bytes_of(written)), code) << round << ": " << written;
  }
}

TEST(CodeReading, BytesThatNoSourceGives) {
  struct Case {
    std::string code;
    std::string why;  // the start of the message
  };
  // Offsets count from the file's start: "hd" CR LF takes bytes 0 to 3, so record 1 is at byte 4
  // and, at 3 bytes a record, record 2 at 7. The byte 0x65 is 101 and is reported as operation
  // code 100, one less.
  const std::vector<Case> cases{
      {"", "the header line is not followed by CR LF"},
      {"head\rx", "the header line is not followed by CR LF"},
      {"hd\r\n\x65\x01\x01", "record 1 at byte 4: no line gives its operation code 100"},
      {"hd\r\n\x02\x06\x08\x02\x06", "record 2 at byte 7 is cut after 2 of its 3 bytes"},
      {"a\x1a" "b\r\n", "no source gives this header line"},
      {std::string(256, 'h') + "\r\n", "no source gives this header line"},
  };
  for (const Case& c : cases) {
    std::string out;
    const std::optional<std::string> why = read(bytes_of(c.code), true, out);
    // Stops here when there is no message, since the next line dereferences it.
    ASSERT_TRUE(why.has_value()) << c.why;
    EXPECT_EQ(why->substr(0, c.why.size()), c.why);
  }
}

}  // namespace
}  // namespace triplet::dump
