// An editor's document after any edits, held to a fresh one of the same text:
// the edits a script of bytes makes, and the check that the edited document
// answers as the fresh one does.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "document_findings.h"
#include "triplet/triplet.h"

namespace triplet::testing {

// Each three bytes of `script` one edit of `document`: where it starts, how
// many bytes it replaces (up to 7), and which of a few texts that make and
// unmake lines, records and the end mark it puts there.
// `after` is given what each edit did.
inline void edit_by_script(lsp::Document& document, std::span<const std::uint8_t> script,
                           const std::function<void(const lsp::DocumentEdit&)>& after = {}) {
  constexpr std::array<std::string_view, 10> PUT{"",  "\r", "\n",     "\r\n",   "add 1 2\r\n",
                                                 "x", "\x1a", "sub #3", "\xc3\xa9", "\xf0\x9f\x98\x80"};
  for (std::size_t at = 0; at + 3 <= script.size(); at += 3) {
    const std::size_t size = document.text().size();
    const std::size_t start = (script[at] * 131U) % (size + 1);
    const std::size_t end = std::min(size, start + script[at + 1] % 8);
    const lsp::DocumentEdit edit =
        document.replace(document.position_at(start, lsp::Encoding::utf8),
                         document.position_at(end, lsp::Encoding::utf8), PUT[script[at + 2] % PUT.size()],
                         lsp::Encoding::utf8);
    if (after) after(edit);
  }
}

// Where `document` differs from a fresh one of its text: a position of an
// offset in either encoding, or a saved place that a reading from the start
// does not pass; empty where it differs nowhere.
inline std::string difference_from_fresh(const lsp::Document& document, std::uint64_t place_step) {
  const std::string& text = document.text();
  const lsp::Document fresh(text, place_step);
  for (const lsp::Encoding encoding : {lsp::Encoding::utf8, lsp::Encoding::utf16}) {
    // And a cursor over the offsets in order gives what position_at gives.
    lsp::PositionCursor cursor(document, encoding);
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
      const lsp::Position got = document.position_at(offset, encoding);
      const lsp::Position want = fresh.position_at(offset, encoding);
      const lsp::Position walked = cursor.at(offset);
      if (got.line != want.line || got.character != want.character || walked.line != want.line ||
          walked.character != want.character) {
        return "offset " + std::to_string(offset) + " at " + std::to_string(got.line) + ":" +
               std::to_string(got.character) + " (a cursor: " + std::to_string(walked.line) + ":" +
               std::to_string(walked.character) + "), not " + std::to_string(want.line) + ":" +
               std::to_string(want.character);
      }
    }
  }
  // A cursor that jumps many lines at once.
  lsp::PositionCursor jumping(document, lsp::Encoding::utf16);
  for (std::size_t offset = 0; offset <= text.size(); offset += 1 + text.size() / 3) {
    const lsp::Position got = jumping.at(offset);
    const lsp::Position want = fresh.position_at(offset, lsp::Encoding::utf16);
    if (got.line != want.line || got.character != want.character) {
      return "a cursor's jump to " + std::to_string(offset) + " gives line " + std::to_string(got.line);
    }
  }
  // Every place a reading from the start passes, by the number of the line in front of it.
  std::vector<LinePlace> passed{LinePlace{}};
  TranslatedLines lines(text);
  while (lines.next()) passed.push_back(lines.place());
  // And they are never further apart than the step, nor the last from the end.
  std::uint64_t last_number = 1;
  for (const LinePlace& place : document.places().all()) {
    if (place.number != 1 && (place.number <= last_number || place.number - last_number > place_step)) {
      return "places of lines " + std::to_string(last_number) + " and " + std::to_string(place.number);
    }
    last_number = place.number;
    // Behind a line that a CR ends.
    const std::size_t at = static_cast<std::size_t>(place.offset);
    const bool behind_cr = at >= 1 && at <= text.size() &&
                           (text[at - 1] == '\r' || (text[at - 1] == '\n' && at >= 2 && text[at - 2] == '\r'));
    if (place.number != 1 && !behind_cr) return "a place at " + std::to_string(at) + " behind no CR";
    const bool known = place.number >= 1 && place.number <= passed.size();
    const LinePlace& want = known ? passed[static_cast<std::size_t>(place.number - 1)] : passed.front();
    if (!known || place.offset != want.offset || place.code_offset != want.code_offset ||
        place.state.operation_code != want.state.operation_code || place.state.operand1 != want.state.operand1 ||
        place.state.operand2 != want.state.operand2) {
      return "a place of line " + std::to_string(place.number) + " at " + std::to_string(place.offset) +
             " that a reading does not pass";
    }
  }
  if (passed.size() - last_number > place_step) return "no place in the last " + std::to_string(passed.size() - last_number) + " lines";
  return {};
}

// Where findings kept through edits differ from those of a fresh lint of
// the document's text: the first finding that does; empty where none does.
// Findings kept through edits that became too many to keep are right where
// a fresh lint finds more than they may keep.
inline std::string findings_difference(const lsp::Document& document, const lsp::DocumentFindings& kept,
                                       std::size_t kept_most = lsp::DocumentFindings::KEPT_MOST) {
  lsp::DocumentFindings fresh;
  fresh.lint_all(document, {});
  if (kept.too_many() != (fresh.all().size() > kept_most)) {
    return kept.too_many() ? "too many kept, where a lint finds " + std::to_string(fresh.all().size())
                           : "kept, where a lint finds " + std::to_string(fresh.all().size());
  }
  if (kept.too_many()) return {};
  const std::vector<lint::Finding>& got = kept.all();
  const std::vector<lint::Finding>& want = fresh.all();
  for (std::size_t index = 0; index < std::max(got.size(), want.size()); ++index) {
    if (index >= got.size() || index >= want.size()) {
      return "finding " + std::to_string(index) + " is " + (index >= got.size() ? "missing" : "one too many");
    }
    const lint::Finding& a = got[index];
    const lint::Finding& b = want[index];
    if (a.line != b.line || a.column != b.column || a.character_column != b.character_column ||
        a.source_line != b.source_line || a.source_column != b.source_column || a.name != b.name ||
        a.message != b.message) {
      return "finding " + std::to_string(index) + ": " + std::string(a.name) + " at " + std::to_string(a.line) + ":" +
             std::to_string(a.column) + " (line " + std::to_string(a.source_line) + "), not " + std::string(b.name) +
             " at " + std::to_string(b.line) + ":" + std::to_string(b.column) + " (line " +
             std::to_string(b.source_line) + ")";
    }
  }
  return {};
}

}  // namespace triplet::testing
