// The server's document: its lines, its translation's saved places and its
// findings after edits, held to a fresh document of the same text and a
// fresh lint of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "document.h"
#include "document_findings.h"
#include "support/document_agreement.h"

namespace triplet::lsp {
namespace {

std::string program(int lines) {
  std::string text = "header\r\n";
  for (int line = 0; line < lines; ++line) text += (line % 3 == 0 ? "add 1 2" : line % 3 == 1 ? "sub #4" : "") + std::string("\r\n");
  return text;
}

// Edits of every kind, at the start, within lines, across line ends and
// past the end mark, each checked as it is made: in documents small enough
// for every offset to be looked at, with a place every few lines.
TEST(LspDocument, AnEditedDocumentAnswersAsAFreshOneOfItsText) {
  constexpr std::uint64_t STEP = 3;
  std::mt19937 random(7);
  for (const std::string& start : {std::string(), program(40), std::string("h\ra\nb\r\n\rc"), program(12) + "\x1a" "add"}) {
    Document document(start, STEP);
    DocumentFindings findings;
    findings.lint_all(document, {});
    // And the same for findings that are often too many to keep.
    constexpr std::size_t FEW = 6;
    DocumentFindings few(FEW);
    few.lint_all(document, {});
    ASSERT_EQ(testing::difference_from_fresh(document, STEP), "");
    for (int edit = 0; edit < 300; ++edit) {
      const std::vector<std::uint8_t> script{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                             static_cast<std::uint8_t>(random())};
      testing::edit_by_script(document, script, [&](const DocumentEdit& made) {
        findings.lint_after(document, made, {});
        few.lint_after(document, made, {});
      });
      ASSERT_EQ(testing::difference_from_fresh(document, STEP), "") << "after edit " << edit << " of " << start.substr(0, 10);
      ASSERT_EQ(testing::findings_difference(document, findings), "") << "after edit " << edit << " of " << start.substr(0, 10);
      ASSERT_EQ(testing::findings_difference(document, few, FEW), "") << "after edit " << edit << " of " << start.substr(0, 10);
    }
  }
}

// An edit that changes no carried value finds no more places than it needs:
// the rest move with the bytes, and the lines before it keep theirs.
TEST(LspDocument, AnEditFindsThePlacesBehindItAgainOnlyUpToWhereTheTranslationAgrees) {
  constexpr std::uint64_t STEP = 4;
  Document document(program(400), STEP);
  const std::vector<LinePlace> before(document.places().all().begin(), document.places().all().end());
  // One line more near the middle, with its record: every later place is one line and 9 bytes on.
  const std::size_t middle = document.text().find("\r\n", document.text().size() / 2) + 2;
  document.replace(document.position_at(middle, Encoding::utf8), document.position_at(middle, Encoding::utf8),
                   "add 9 9\r\n", Encoding::utf8);
  ASSERT_EQ(testing::difference_from_fresh(document, STEP), "");
  const std::vector<LinePlace> after(document.places().all().begin(), document.places().all().end());
  std::size_t moved = 0;
  for (const LinePlace& place : before) {
    if (place.offset < middle) {
      EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const LinePlace& kept) {
        return kept.offset == place.offset && kept.number == place.number;
      }));
    } else if (std::any_of(after.begin(), after.end(), [&](const LinePlace& shifted) {
                 return shifted.offset == place.offset + 9 && shifted.number == place.number + 1 &&
                        shifted.code_offset == place.code_offset + 3;
               })) {
      ++moved;
    }
  }
  // All but the few places read again behind the edit.
  EXPECT_GE(moved + 2, static_cast<std::size_t>(std::count_if(
                           before.begin(), before.end(), [&](const LinePlace& place) { return place.offset >= middle; })));
}

}  // namespace
}  // namespace triplet::lsp
