#include "places.h"

#include <algorithm>

namespace triplet::lsp {
namespace {

bool same_state(const EncoderState& a, const EncoderState& b) {
  return a.operation_code == b.operation_code && a.operand1 == b.operand1 && a.operand2 == b.operand2;
}

}  // namespace

void SavedPlaces::rebuild(std::string_view text) {
  places_.assign(1, LinePlace{});
  static_cast<void>(read_on(text, {}, 0));
}

PlacesEdit SavedPlaces::edit(std::string_view text, std::size_t start, std::size_t old_end, std::size_t new_length) {
  // A place at the edit's start stands behind a line end that the edit may
  // change (a CR that an LF now follows): only the places before the edit
  // stay, and the one in front of the header line always does.
  const auto first_gone =
      std::lower_bound(places_.begin() + 1, places_.end(), start,
                       [](const LinePlace& place, std::size_t offset) { return place.offset < offset; });
  const auto first_after =
      std::lower_bound(first_gone, places_.end(), old_end,
                       [](const LinePlace& place, std::size_t offset) { return place.offset < offset; });
  const std::vector<LinePlace> after(first_after, places_.end());
  places_.erase(first_gone, places_.end());
  return read_on(text, after, static_cast<std::ptrdiff_t>(new_length) - static_cast<std::ptrdiff_t>(old_end - start));
}

PlacesEdit SavedPlaces::read_on(std::string_view text, std::span<const LinePlace> moved, std::ptrdiff_t bytes) {
  PlacesEdit done{.read_from = places_.size() - 1, .agreed = std::nullopt, .lines_moved = 0};
  TranslatedLines lines(bytes_of(text), places_.back());
  std::uint64_t since_saved = 0;
  std::size_t next_moved = 0;
  for (const TranslatedLine* line; (line = lines.next()) != nullptr;) {
    // Only behind a CR does a line follow as it followed before.
    if (line_end_length(line->line.end) == 0) continue;
    const LinePlace& here = lines.place();
    const auto moved_offset = [&](std::size_t index) {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(moved[index].offset) + bytes);
    };
    while (next_moved < moved.size() && moved_offset(next_moved) < here.offset) ++next_moved;
    if (next_moved < moved.size() && moved_offset(next_moved) == here.offset &&
        same_state(moved[next_moved].state, here.state)) {
      // The rest reads as before the edit: its places move with it.
      const std::int64_t lines_moved =
          static_cast<std::int64_t>(here.number) - static_cast<std::int64_t>(moved[next_moved].number);
      const std::int64_t code_moved =
          static_cast<std::int64_t>(here.code_offset) - static_cast<std::int64_t>(moved[next_moved].code_offset);
      done.agreed = places_.size();
      done.lines_moved = lines_moved;
      for (std::size_t index = next_moved; index < moved.size(); ++index) {
        LinePlace place = moved[index];
        place.offset = moved_offset(index);
        place.number = static_cast<std::uint64_t>(static_cast<std::int64_t>(place.number) + lines_moved);
        place.code_offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(place.code_offset) + code_moved);
        places_.push_back(place);
      }
      return done;
    }
    if (++since_saved >= step_) {
      places_.push_back(here);
      since_saved = 0;
    }
  }
  return done;
}

const LinePlace& SavedPlaces::before(std::size_t offset) const {
  const auto after = std::lower_bound(places_.begin() + 1, places_.end(), offset,
                                      [](const LinePlace& place, std::size_t at) { return place.offset < at; });
  return *(after - 1);
}

}  // namespace triplet::lsp
