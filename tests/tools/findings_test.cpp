// triplet-lint's findings: what each kind of line makes the translator do
// silently, found where it stands; and a listing whose records are the code file's.
#include "findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace triplet::lint {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Each kind of finding where it stands is a table of the run-level tests;
// here, what needs the state of a whole run.
TEST(Findings, CodeOverflowAfterCarrying) {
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
  lint(bytes_of("h\r\nIFGOTO\r\nsqrt\r\nsin\r\nxyz\r\nmvo\r\nvom\r\n"),
       [&](const Finding& finding) { messages.push_back(finding.message); });
  ASSERT_EQ(messages.size(), 5U);
  EXPECT_NE(messages[0].find("did you mean 'ifgoto'?"), std::string::npos);
  EXPECT_NE(messages[1].find("did you mean 'sqr'?"), std::string::npos);
  EXPECT_EQ(messages[2].find("did you mean"), std::string::npos);
  EXPECT_NE(messages[3].find("did you mean 'mov'?"), std::string::npos);  // two neighbours swapped
  EXPECT_EQ(messages[4].find("did you mean"), std::string::npos);         // two letters apart: no guess
}

TEST(Findings, TheListingsRecordsAreTheCodeFiles) {
  const std::string source = "demo 1\r\nadd 5 #7\r\nsub #255\r\n\r\nx 3\n4\r\n" + std::string(300, 'a') + "\r\ngoto";
  Bytes code(translate(bytes_of(source), {}).size);
  translate(bytes_of(source), code);
  Bytes listed_code;
  std::size_t lines = 0;
  lint(bytes_of(source), [](const Finding&) {}, [&](const Listed& line) {
    ++lines;
    EXPECT_EQ(line.source_line, lines);
    // Where each starts in the editor's lines: the lone LF of the fifth begins one more.
    EXPECT_EQ(line.line, lines <= 5 ? lines : lines + 1);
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
