// The two streams of a translation held in memory, for the run's core: the
// source read where it lies, and the code collected in a buffer of its own
// and copied into the caller's span as far as it reaches. Nothing here can
// fail, and a source in memory is read as a file is: every read brings all
// that is asked for, so its lines are the split of the whole text.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "buffer_room.h"
#include "buffered_lines.h"
#include "common/bounded_text.h"
#include "line_split.h"
#include "text_stream.h"

namespace triplet::inline v1::textio {

using common::BoundedText;

// The text is read in windows: the caller's bytes, in place, a few hundred
// at a time up to OVER_READ before its end, and then the rest, with the
// bytes a split kept in front of it, copied into a buffer that has the
// scans' over-read behind it. A window in place goes on from the last: a
// line it cuts is joined where it lies. Windows of a few hundred bytes keep
// the fast stage in its unchecked step, which it leaves up to the window's
// end at a line it cannot take that way. The text ends at its first Ctrl-Z,
// which the windows hold as their last byte, so that the line rules see it
// where it stands.
class SpanSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes)
      : next_(bytes.data()), end_(bytes.data()), text_end_(text_end(bytes)) {
    in_place_end_ = text_end_ - next_ > static_cast<std::ptrdiff_t>(OVER_READ) ? text_end_ - OVER_READ : next_;
    read_on();
  }
  SpanSource(const SpanSource&) = delete;
  SpanSource& operator=(const SpanSource&) = delete;

  // The next line without its line end, cut to 255 bytes; the rest of the
  // line and its line end are consumed.
  void read_line(BoundedText& line) {
    line.clear();
    for (;;) {
      const LineSplit split = split_line(next_, end_, in_tail_);
      line.append({next_, split.length});
      next_ += split.consumed;
      // The tail is the last window: a split there never needs more.
      if (split.met != LineSplit::Met::needs_more || !read_on()) return;
    }
  }
  // True at the end of the text or in front of Ctrl-Z; consumes nothing.
  bool at_end() {
    if (next_ == end_ && !read_on()) return true;
    return ends_text(*next_);
  }
  [[nodiscard]] bool text_waits_in_buffer() const { return next_ < end_ && !ends_text(*next_); }

  // The fast stage's view of the window. A Ctrl-Z can only be its last
  // byte, so lines start unchecked up to SHORT_LINE + 1 bytes before that.
  [[nodiscard]] BufferedLines buffered_lines() const { return BufferedLines::up_to(next_, end_ - 1, end_); }
  void consume(const BufferedLines& lines) { next_ = lines.next(); }
  // As SourceStream's: the window goes on, the cut line's bytes with it, or,
  // in the tail, the line is read whole.
  ReadPast read_cut_line(BufferedLines& lines, BoundedText& line) {
    consume(lines);
    if (!read_on()) {
      read_line(line);
      return ReadPast::read_whole;
    }
    lines = buffered_lines();
    return ReadPast::joined;
  }
  ReadPast read_drained(BufferedLines& lines) {
    consume(lines);
    if (!read_on()) return ReadPast::text_ended;
    lines = buffered_lines();
    return ReadPast::joined;
  }

 private:
  // The bytes up to the first Ctrl-Z and it, or all of them.
  static const std::uint8_t* text_end(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* const mark = find_end_mark(bytes.data(), bytes.size());
    return mark != nullptr ? mark + 1 : bytes.data() + bytes.size();
  }
  // The next window: the bytes in place behind this one, or the tail. False
  // in the tail, as a read at the end brings nothing.
  bool read_on() {
    // In the tail, end_ points into tail_, which says nothing of where the
    // caller's bytes lie: the tail is tested first.
    if (!in_tail_ && end_ < in_place_end_) {
      end_ = in_place_end_ - end_ > static_cast<std::ptrdiff_t>(WINDOW) ? end_ + WINDOW : in_place_end_;
      return true;
    }
    return read_tail();
  }
  // The window becomes the tail: what is left of it and the rest of the
  // text. False when it already was.
  bool read_tail() {
    if (in_tail_) return false;
    const auto size = static_cast<std::size_t>(text_end_ - next_);
    if (size != 0) std::memcpy(tail_.data(), next_, size);
    next_ = tail_.data();
    end_ = tail_.data() + size;
    in_tail_ = true;
    return true;
  }

  static constexpr std::size_t WINDOW = 2048;

  const std::uint8_t* next_;
  const std::uint8_t* end_;
  const std::uint8_t* text_end_;
  const std::uint8_t* in_place_end_;  // where the windows in place end: OVER_READ before the text's end
  bool in_tail_ = false;
  // The bytes a split keeps, the text's last OVER_READ, and the over-read.
  alignas(ByteBlock::ALIGNMENT) std::array<std::uint8_t, WINDOW_BUFFER_SIZE<OVER_READ>> tail_{};
};

// The code file's bytes, collected in a buffer that goes into the caller's
// span whenever it fills, and counted past the span's end.
class SpanCode {
 public:
  explicit SpanCode(std::span<std::uint8_t> code) : code_(code) {}
  SpanCode(const SpanCode&) = delete;
  SpanCode& operator=(const SpanCode&) = delete;

  void write_text(std::span<const std::uint8_t> text) {
    while (!text.empty()) {
      const std::size_t taken = std::min(text.size(), BUFFER_SIZE - position_);
      std::memcpy(buffer_.data() + position_, text.data(), taken);
      position_ += taken;
      text = text.subspan(taken);
      if (position_ == BUFFER_SIZE) write_out();
    }
  }
  void write_line_end() { write_text(LINE_END); }
  static void finish_write() {}

  [[nodiscard]] BufferRoom buffer_room() {
    return {buffer_.data() + position_, buffer_.data() + BUFFER_SIZE};
  }
  void commit(const BufferRoom& room) { position_ = static_cast<std::size_t>(room.next() - buffer_.data()); }
  // For a room that fills_with() found full: the buffer goes out, and the
  // bytes that ran past its end begin it anew.
  [[nodiscard]] BufferRoom write_out_full(BufferRoom room) {
    const std::size_t past_end = room.past_end();
    position_ = BUFFER_SIZE;
    write_out();
    std::memcpy(buffer_.data(), buffer_.data() + BUFFER_SIZE, BufferRoom::LONGEST_PUT - 1);
    position_ = past_end;
    return buffer_room();
  }

  // Writes out what the buffer holds, and gives the code file's size.
  std::size_t close() {
    write_out();
    return written_;
  }

 private:
  static constexpr std::size_t BUFFER_SIZE = 4096;

  void write_out() {
    if (written_ < code_.size()) {
      std::memcpy(code_.data() + written_, buffer_.data(), std::min(position_, code_.size() - written_));
    }
    written_ += position_;
    position_ = 0;
  }

  std::span<std::uint8_t> code_;
  std::size_t written_ = 0;
  std::size_t position_ = 0;
  // With room for a fills_with() that runs past the end.
  std::array<std::uint8_t, BUFFER_SIZE + BufferRoom::LONGEST_PUT - 1> buffer_{};
};

}  // namespace triplet::inline v1::textio
