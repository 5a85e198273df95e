#include "document.h"

#include <algorithm>

#include "utf8.h"

namespace triplet::lsp {

std::size_t character_length(std::string_view bytes) {
  return tools::utf8_length({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Four UTF-8 bytes encode a code point above U+FFFF, which UTF-16 writes as a surrogate pair.
std::uint64_t utf16_units(std::string_view character) { return character.size() == 4 ? 2 : 1; }

namespace {

// Where editor lines start in `text` from `from` to `to`, `from` past 0: at
// the end of each line break (the library's rule) there. Whether a line
// starts at a byte depends on the byte in front of it and on itself, so
// the breaks are looked for from the byte in front of `from` to the one at
// `to`.
template <class Start>
void find_line_starts(std::string_view text, std::size_t from, std::size_t to, const Start& start) {
  const std::size_t scan_to = std::min(to + 1, text.size());
  EditorLineBreaks breaks(from - 1);
  breaks.scan(
      text.substr(from - 1, scan_to - (from - 1)),
      [&](std::uint64_t, std::uint64_t end) {
        if (end <= to) start(static_cast<std::size_t>(end));
      },
      [](std::uint64_t) {});  // one piece: no break grows
}

}  // namespace

DocumentPlace Document::place_before(std::size_t offset) const {
  const LinePlace& place = places_.before(offset);
  return {place, line_holding(static_cast<std::size_t>(place.offset))};
}

void Document::replace_all(std::string text) {
  text_ = std::move(text);
  line_starts_.assign(1, 0);
  if (!text_.empty()) {
    find_line_starts(text_, 1, text_.size(), [this](std::size_t start) { line_starts_.push_back(start); });
  }
  places_.rebuild(text_);
}

// Only the line starts near the edit are found again: whether a line starts
// at a byte depends on the byte in front of it and on itself, so those
// from the edit's start to one past its old end go, those from its start to
// one past its new end are looked for, and the rest move with the bytes.
DocumentEdit Document::replace(Position from, Position to, std::string_view with, Encoding encoding) {
  const std::size_t start = offset_of(from, encoding);
  const std::size_t end = std::max(start, offset_of(to, encoding));
  text_.replace(start, end - start, with);
  const auto first = std::lower_bound(line_starts_.begin() + 1, line_starts_.end(), start);
  const auto last = std::upper_bound(first, line_starts_.end(), end + 1);
  const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(end - start);
  for (auto later = last; later != line_starts_.end(); ++later) *later = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*later) + moved);
  std::vector<std::size_t> found;
  const std::size_t look_from = std::max<std::size_t>(start, 1);
  const std::size_t look_to = std::min(start + with.size() + 1, text_.size());
  if (look_from <= look_to) {
    find_line_starts(text_, look_from, look_to, [&found](std::size_t line_start) { found.push_back(line_start); });
  }
  const std::size_t lines_before = line_starts_.size();
  const auto kept = line_starts_.erase(first, last);
  line_starts_.insert(kept, found.begin(), found.end());
  return {places_.edit(text_, start, end, with.size()),
          static_cast<std::int64_t>(line_starts_.size()) - static_cast<std::int64_t>(lines_before)};
}

Document::LineSpan Document::line_span(std::uint64_t line) const {
  // A line past the last gives an empty span at the text's end, so positions there clamp to it.
  if (line >= line_starts_.size()) return {text_.size(), text_.size()};
  const auto index = static_cast<std::size_t>(line);
  const std::size_t start = line_starts_[index];
  std::size_t end = index + 1 < line_starts_.size() ? line_starts_[index + 1] : text_.size();
  // The break itself: CR LF, CR or LF.
  if (end > start && text_[end - 1] == '\n') --end;
  if (end > start && text_[end - 1] == '\r') --end;
  return {start, end};
}

std::size_t Document::offset_of(Position position, Encoding encoding) const {
  const LineSpan span = line_span(position.line);
  std::size_t at = span.start;
  for (std::uint64_t units = 0; at < span.end;) {
    const std::size_t length = character_length(std::string_view(text_).substr(at, span.end - at));
    const std::uint64_t size = encoding == Encoding::utf8 ? length : utf16_units(std::string_view(text_).substr(at, length));
    // A position inside a character falls back to its start: unit 1 of a surrogate pair gives 0 +
    // 2 > 1.
    if (units + size > position.character) break;
    units += size;
    at += length;
  }
  return at;
}

std::size_t Document::offset_at(std::uint64_t line, std::uint64_t column) const {
  return static_cast<std::size_t>(std::min<std::uint64_t>(line_span(line - 1).start + (column - 1), text_.size()));
}

Document::Walk Document::walk(std::uint64_t line, std::size_t target, Encoding encoding) const {
  return walk_on(line, {line_span(line).start, 0}, target, encoding);
}

Document::Walk Document::walk_on(std::uint64_t line, Walk walked, std::size_t target, Encoding encoding) const {
  std::size_t span_end = SIZE_MAX;  // the line's text's end, found once a character needs it
  while (walked.at < target) {
    // An ASCII byte is one unit in either encoding; so is each byte of a
    // line's break, which are all ASCII.
    if (walked.at < text_.size() && static_cast<unsigned char>(text_[walked.at]) < 0x80) {
      ++walked.at;
      ++walked.units;
      continue;
    }
    if (span_end == SIZE_MAX) span_end = line_span(line).end;
    const std::size_t length =
        walked.at < span_end ? character_length(std::string_view(text_).substr(walked.at, span_end - walked.at)) : 1;
    if (walked.at + length > target) break;  // within a character: its start
    walked.units += encoding == Encoding::utf8 ? length : utf16_units(std::string_view(text_).substr(walked.at, length));
    walked.at += length;
  }
  return walked;
}

Position PositionCursor::at(std::size_t offset) {
  const std::vector<std::size_t>& starts = document_.line_starts_;
  // Most offsets are on the line of the one before, or a few lines on.
  constexpr std::size_t STEPS = 16;
  std::size_t steps = 0;
  while (line_ + 1 < starts.size() && starts[line_ + 1] <= offset && steps++ < STEPS) ++line_;
  if (line_ + 1 < starts.size() && starts[line_ + 1] <= offset) line_ = document_.line_holding(offset);
  if (line_ != walked_line_) {
    walked_line_ = line_;
    walked_ = {starts[line_], 0};
  }
  walked_ = document_.walk_on(line_, walked_, offset, encoding_);
  return {line_, walked_.units};
}

std::size_t Document::line_holding(std::size_t offset) const {
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  return static_cast<std::size_t>(after - line_starts_.begin()) - 1;
}

// A byte within a character (past the first of its bytes) stands for that
// character's start: a range that starts or ends there never splits it.
Position Document::position_of(std::uint64_t line, std::uint64_t column, Encoding encoding) const {
  return {line - 1, walk(line - 1, offset_at(line, column), encoding).units};
}

Position Document::position_at(std::size_t offset, Encoding encoding) const {
  const std::size_t line = line_holding(offset);
  return {line, walk(line, offset, encoding).units};
}

std::size_t Document::character_start(std::size_t offset) const {
  return walk(line_holding(offset), offset, Encoding::utf8).at;
}

Position Document::after_character(std::size_t offset, Encoding encoding) const {
  if (offset >= text_.size()) return end(encoding);
  offset = character_start(offset);
  const bool cr_lf = text_.compare(offset, 2, "\r\n") == 0;
  return position_at(offset + (cr_lf ? 2 : character_length(std::string_view(text_).substr(offset))), encoding);
}

}  // namespace triplet::lsp
