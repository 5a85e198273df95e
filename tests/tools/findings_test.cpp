// triplet-lint's findings: what each kind of line makes the translator do
// silently, found where it stands; and a listing whose records are the code file's.
#include "findings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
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

// A lint of the lines from any place that the translation passes behind a
// CR, up to a later line or to the end, finds there what a lint of the
// whole source finds: every finding, in order, with all it says.
TEST(Findings, ALintFromAPlaceFindsThereWhatAWholeLintFinds) {
  using Seen = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::string,
                          std::string>;
  const auto seen_of = [](const Finding& finding) {
    return Seen{finding.line,          finding.column,           finding.character_column, finding.source_line,
                finding.source_column, std::string(finding.name), finding.message};
  };
  const std::vector<std::string> sources{
      "h\r\nadd 300\r\nADD 1\t2\r\n\r\nx 3\n4\r\n" + std::string(300, 'a') + "\r\nsub #1 #2 3\r\ngoto",
      "h\ra\r\nb\n\rc \xc3\xa9 1\r\rmov 1\x1a" "after",
      "unix\nline\nends\n",
      "h\r\nifgoto 1 2\r\nx 1 2\r\nx 1 2\r\nx 1 2\r\nx 1 2\r\nx 1 2\r\nx 1 2\r\nx 1 2\r\nadd 1\r\n\x1a",
  };
  for (const std::string& text : sources) {
    const Bytes source = bytes_of(text);
    std::vector<Seen> whole;
    lint(source, [&](const Finding& finding) { whole.push_back(seen_of(finding)); });
    // Every place behind a CR, with the editor's line that starts there.
    std::vector<LintFrom> froms{LintFrom{}};
    TranslatedLines lines(source);
    while (const TranslatedLine* line = lines.next()) {
      if (line_end_length(line->line.end) == 0) continue;
      const auto at = static_cast<std::size_t>(lines.place().offset);
      std::uint64_t editor_line = 1;
      for (std::size_t byte = 0; byte < at; ++byte) {
        const bool cr_of_cr_lf = source[byte] == CR && byte + 1 < source.size() && source[byte + 1] == LF;
        if ((source[byte] == CR && !cr_of_cr_lf) || source[byte] == LF) ++editor_line;
      }
      froms.push_back({lines.place(), editor_line});
    }
    for (const LintFrom& from : froms) {
      for (const std::optional<std::uint64_t> stop : {std::optional<std::uint64_t>(), std::optional(from.place.number + 2)}) {
        std::vector<Seen> part;
        lint_lines(source, from, stop, [&](const Finding& finding) { part.push_back(seen_of(finding)); });
        std::vector<Seen> want;
        for (const Seen& finding : whole) {
          const std::uint64_t line = std::get<3>(finding);
          if (line >= from.place.number && (!stop || line < *stop)) want.push_back(finding);
        }
        EXPECT_EQ(part, want) << text.substr(0, 12) << ", from line " << from.place.number << (stop ? ", stopped" : "");
      }
    }
  }
}

}  // namespace
}  // namespace triplet::lint
