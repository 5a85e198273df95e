// An editor's document after any edits, held to a fresh one of the same text:
// the edits a script of bytes makes, and the check that the edited document
// answers as the fresh one does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "triplet/triplet.h"

namespace triplet::testing {

// Each three bytes of `script` one edit of `document`: where it starts, how
// many bytes it replaces (up to 7), and which of a few texts that make and
// unmake lines, records and the end mark it puts there.
inline void edit_by_script(lsp::Document& document, std::span<const std::uint8_t> script) {
  constexpr std::array<std::string_view, 8> PUT{"", "\r", "\n", "\r\n", "add 1 2\r\n", "x", "\x1a", "sub #3"};
  for (std::size_t at = 0; at + 3 <= script.size(); at += 3) {
    const std::size_t size = document.text().size();
    const std::size_t start = (script[at] * 131U) % (size + 1);
    const std::size_t end = std::min(size, start + script[at + 1] % 8);
    document.replace(document.position_at(start, lsp::Encoding::utf8), document.position_at(end, lsp::Encoding::utf8),
                     PUT[script[at + 2] % PUT.size()], lsp::Encoding::utf8);
  }
}

// Where `document` differs from a fresh one of its text: a position of an
// offset in either encoding, or a saved place that a reading from the start
// does not pass; empty where it differs nowhere.
inline std::string difference_from_fresh(const lsp::Document& document, std::uint64_t place_step) {
  const std::string& text = document.text();
  const lsp::Document fresh(text, place_step);
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    for (const lsp::Encoding encoding : {lsp::Encoding::utf8, lsp::Encoding::utf16}) {
      const lsp::Position got = document.position_at(offset, encoding);
      const lsp::Position want = fresh.position_at(offset, encoding);
      if (got.line != want.line || got.character != want.character) {
        return "offset " + std::to_string(offset) + " at line " + std::to_string(got.line) + ", not " +
               std::to_string(want.line);
      }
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
    const bool known = place.number >= 1 && place.number <= passed.size();
    const LinePlace& want = known ? passed[place.number - 1] : passed.front();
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

}  // namespace triplet::testing
