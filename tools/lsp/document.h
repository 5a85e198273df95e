// A document as the editor holds it: its bytes, its lines as the editor
// counts them (CR, LF and CR LF each end one), and positions in them as the
// protocol counts them, in UTF-16 code units or in UTF-8 bytes, whichever
// the client and the server agreed on. A byte that starts no UTF-8
// character counts as one unit, as the character the editor shows for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "places.h"

namespace triplet::lsp {

enum class Encoding : std::uint8_t { utf16, utf8 };

struct Position {
  std::uint64_t line = 0;       // from 0
  std::uint64_t character = 0;  // from 0, in the encoding's units
};

// What an edit did: to the translation's places, and to the count of the
// editor's lines (the lines behind the edit moved by it).
struct DocumentEdit {
  PlacesEdit places;
  std::int64_t lines_moved = 0;
};

class Document {
 public:
  explicit Document(std::string text = {}, std::uint64_t place_step = SavedPlaces::STEP) : places_(place_step) {
    replace_all(std::move(text));
  }

  [[nodiscard]] const std::string& text() const { return text_; }
  void replace_all(std::string text);
  // Replaces the bytes between two positions (an edit of the editor's), in
  // place: the line starts and the translation's places near the edit are
  // found again, and the rest move with the bytes.
  DocumentEdit replace(Position from, Position to, std::string_view with, Encoding encoding);
  // The places a translation of the text passes, to read any line from.
  [[nodiscard]] const SavedPlaces& places() const { return places_; }
  // The saved place in front of `offset`, with the editor's line it starts.
  [[nodiscard]] DocumentPlace place_before(std::size_t offset) const;

  // The byte offset of `position`, clamped to its line's end.
  [[nodiscard]] std::size_t offset_of(Position position, Encoding encoding) const;
  // The offset of the byte at `column` (from 1, in bytes) of editor line `line` (from 1).
  [[nodiscard]] std::size_t offset_at(std::uint64_t line, std::uint64_t column) const;
  // The position of that byte; of the character it falls within.
  [[nodiscard]] Position position_of(std::uint64_t line, std::uint64_t column, Encoding encoding) const;
  // The position of the byte at `offset`.
  [[nodiscard]] Position position_at(std::size_t offset, Encoding encoding) const;
  // The position past the last byte.
  [[nodiscard]] Position end(Encoding encoding) const { return position_at(text_.size(), encoding); }
  // The position just past the character at `offset` (or that `offset`
  // falls within): for a line's break (CR, LF or CR LF), the start of the
  // next line.
  [[nodiscard]] Position after_character(std::size_t offset, Encoding encoding) const;

 private:
  // Where each editor line starts, and where its text ends (before its break).
  struct LineSpan {
    std::size_t start;
    std::size_t end;
  };
  [[nodiscard]] LineSpan line_span(std::uint64_t line) const;
  // The editor line (from 0) that holds `offset`.
  [[nodiscard]] std::size_t line_holding(std::size_t offset) const;
  // From the start of `line` over the whole characters that end at or
  // before `target`: where that stops, and how many units it passed.
  struct Walk {
    std::size_t at;
    std::uint64_t units;
  };
  [[nodiscard]] Walk walk(std::uint64_t line, std::size_t target, Encoding encoding) const;
  // The same from where a walk of that line stopped.
  [[nodiscard]] Walk walk_on(std::uint64_t line, Walk walked, std::size_t target, Encoding encoding) const;
  friend class PositionCursor;
  // Where the character that holds `offset` starts.
  [[nodiscard]] std::size_t character_start(std::size_t offset) const;

  std::string text_;
  std::vector<std::size_t> line_starts_;
  SavedPlaces places_;
};

// The positions of offsets asked for in an order that never goes back (the
// tokens of a document, say), each found on from the one before, not from
// the start of its line; the same as the document's position_at().
class PositionCursor {
 public:
  PositionCursor(const Document& document, Encoding encoding) : document_(document), encoding_(encoding) {}
  Position at(std::size_t offset);

 private:
  const Document& document_;
  Encoding encoding_;
  std::size_t line_ = 0;
  std::size_t walked_line_ = SIZE_MAX;  // the line `walked_` is on
  Document::Walk walked_{};
};

// How many bytes the UTF-8 character at `bytes` takes (1 for a byte that
// starts none), and how many UTF-16 units it is.
std::size_t character_length(std::string_view bytes);
std::uint64_t utf16_units(std::string_view character);

}  // namespace triplet::lsp
