// The places a translation of a document passes, saved every STEP lines
// behind a line that a CR ends (so that a line break stands in front of
// each, and lines follow it), so
// that a request about any line reads on from the place in front of it and
// not from the document's start. After an edit only the places behind it are
// found again, by reading from the last place in front of it up to where the
// translation agrees with the one before the edit (a line that starts at
// the same byte of the unedited rest with the same values carried into it);
// from there on, the places move with the bytes and the lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "triplet/triplet.h"

namespace triplet::lsp {

// What an edit did to the places: where reading began again (the index of
// the last place kept), and, where the translation came to agree with the
// one before the edit, the index of the first place that moved with the
// bytes and how many lines it moved (none where it read to the text's end).
struct PlacesEdit {
  std::size_t read_from = 0;
  std::optional<std::size_t> agreed;
  std::int64_t lines_moved = 0;
};

class SavedPlaces {
 public:
  static constexpr std::uint64_t STEP = 1024;
  // Places every `step` lines (a test's few-line documents take a small one).
  explicit SavedPlaces(std::uint64_t step = STEP) : step_(step) {}

  // The places of all of `text`.
  void rebuild(std::string_view text);
  // The places of `text`, where the bytes from `start` up to `old_end` have
  // just been replaced by `new_length` others.
  PlacesEdit edit(std::string_view text, std::size_t start, std::size_t old_end, std::size_t new_length);

  // Where a reader of the line that holds `offset` starts: the last place
  // in front of it (the text's end counts as the last line's).
  [[nodiscard]] const LinePlace& before(std::size_t offset) const;
  [[nodiscard]] std::span<const LinePlace> all() const { return places_; }

 private:
  // Reads `text` on from the last place kept, saving a place every STEP
  // lines, up to its end or to the first of `moved` (places of the text
  // before the edit, each `bytes` further on now) that it agrees with.
  PlacesEdit read_on(std::string_view text, std::span<const LinePlace> moved, std::ptrdiff_t bytes);

  std::uint64_t step_;
  std::vector<LinePlace> places_{LinePlace{}};
};

}  // namespace triplet::lsp
