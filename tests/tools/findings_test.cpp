// triplet-lint's findings: what each kind of line makes the translator do
// silently, found where it stands; and a listing whose records are the code file's.
#include "findings.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace triplet::lint {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Place = std::tuple<std::size_t, std::size_t, std::string>;  // line, column, name

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<Place> found_in(const std::string& source) {
  std::vector<Place> places;
  lint(bytes_of(source), [&](const Finding& finding) {
    places.emplace_back(finding.line, finding.column, std::string(finding.name));
  });
  return places;
}

TEST(Findings, EachKindWhereItStands) {
  struct Case {
    std::string source;
    std::vector<Place> found;
  };
  const std::vector<Case> cases{
      {"h\r\nadd 5 #7\r\ngoto\r\n", {}},
      {"h\nadd 5\n", {{1, 2, "lf-line-ends"}}},
      {"h\r\nadd 5\n6\r\n", {{2, 6, "lone-lf"}, {2, 6, "non-digit"}}},  // the LF is a byte of the operand
      {"h\r\nADD 1\r\nad 1\r\nmove 1\r\nzzz 1\r\n",
       {{2, 1, "unknown-mnemonic"}, {3, 1, "unknown-mnemonic"}, {4, 1, "unknown-mnemonic"}, {5, 1, "unknown-mnemonic"}}},
      {"h\r\n\r\n", {{2, 1, "empty-line"}}},
      {"h\r\nadd 1a #x\r\n", {{2, 6, "non-digit"}, {2, 9, "non-digit"}}},
      {"h\r\nadd 300 #1000\r\n", {{2, 5, "operand-overflow"}, {2, 10, "operand-overflow"}}},
      {"h\r\nadd ##5\r\n", {{2, 6, "double-mark"}}},
      {"h\r\nadd  5\r\n 5 1\r\n", {{2, 5, "empty-field"}, {3, 1, "empty-field"}}},
      {"h\r\nadd\t1\r\n", {{2, 1, "unknown-mnemonic"}, {2, 4, "tab"}}},
      {"h\r\nadd 1 2 3\r\n", {{2, 9, "fourth-field"}}},
      {std::string(256, 'h') + "\r\n", {{1, 256, "long-line"}}},
      {"h\r\nadd 1\x1a" "more\r\n", {{2, 6, "after-end-mark"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(found_in(c.source), c.found) << c.source;

  // Carrying past 255: ifgoto with both operands plain is 55, and each
  // carried line with two plain operands adds 33.
  std::string carried = "h\r\nifgoto 1 2\r\n";
  for (int line = 0; line < 7; ++line) carried += "x 1 2\r\n";
  std::size_t overflows = 0;
  lint(bytes_of(carried), [&](const Finding& finding) { overflows += finding.name == "code-overflow" ? 1U : 0U; });
  EXPECT_EQ(overflows, 1U);  // 55 + 7 * 33 = 286: only the last line passes 255
}

TEST(Findings, TheHintsNameTheMnemonicMeant) {
  std::vector<std::string> messages;
  lint(bytes_of("h\r\nIFGOTO\r\nsqrt\r\nsin\r\nxyz\r\n"), [&](const Finding& finding) { messages.push_back(finding.message); });
  ASSERT_EQ(messages.size(), 3U);
  EXPECT_NE(messages[0].find("did you mean 'ifgoto'?"), std::string::npos);
  EXPECT_NE(messages[1].find("did you mean 'sqr'?"), std::string::npos);
  EXPECT_EQ(messages[2].find("did you mean"), std::string::npos);
}

TEST(Findings, TheListingsRecordsAreTheCodeFiles) {
  const std::string source = "demo 1\r\nadd 5 #7\r\nsub #255\r\n\r\nx 3\n4\r\n" + std::string(300, 'a') + "\r\ngoto";
  Bytes code(translate(bytes_of(source), {}));
  translate(bytes_of(source), code);
  Bytes listed_code;
  std::size_t lines = 0;
  lint(bytes_of(source), [](const Finding&) {}, [&](const Listed& line) {
    ++lines;
    EXPECT_EQ(line.line, lines);
    EXPECT_EQ(line.code_offset, line.header ? 0 : listed_code.size());
    if (line.header) {
      listed_code.assign(line.text.begin(), line.text.end());
      listed_code.insert(listed_code.end(), {0x0D, 0x0A});
    } else {
      listed_code.insert(listed_code.end(), line.record.begin(), line.record.end());
    }
  });
  EXPECT_EQ(lines, 7U);
  EXPECT_EQ(listed_code, code);
}

}  // namespace
}  // namespace triplet::lint
