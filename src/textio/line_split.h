// The line rules, in one pure function: a CR ends a line and an LF right
// behind it belongs to the line end; Ctrl-Z ends the text and is never
// consumed. split_line looks at a window of source bytes that starts where
// a line (or the rest of one) starts, and says what the window holds of it.
// It makes no call and keeps nothing: every reader of the source keeps what
// it says to keep and brings the next window. Its two halves, first_stop
// and split_from, serve a reader that makes the first look in its own loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/byte_block.h"
#include "common/over_read.h"

namespace triplet::inline v1::textio {

using common::ByteBlock;
using common::lowest_set_bit;
using common::OVER_READ;
using common::SCAN_BLOCK;
using common::SHORT_LINE;

inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t END_MARK = 0x1A;

// The most bytes that a split keeps for the next window: a short line's, so
// that a short line cut by the window's end is split whole again once the
// next window joins it.
inline constexpr std::size_t CARRIED_BYTES = SHORT_LINE;

// The room a buffer of windows needs around the READ_SIZE bytes that each
// window brings: the kept bytes go just in front of them, and behind them
// OVER_READ readable bytes cover the splits' blocks (SCAN_BLOCK - 1 past
// the last byte) and a short line's translation.
template <std::size_t READ_SIZE>
inline constexpr std::size_t WINDOW_BUFFER_SIZE = CARRIED_BYTES + READ_SIZE + OVER_READ;
static_assert(OVER_READ >= SCAN_BLOCK - 1);

struct LineSplit {
  enum class Met : std::uint8_t {
    cr,          // the line end: a CR, and an LF right behind it
    end_mark,    // Ctrl-Z, which ends the line and the text
    window_end,  // the last window's end, which cuts the line there
    needs_more,  // the window ends before the line: the rest of it, in
                 // front of the next window, is split on
    longer,      // the line is longer than the reader takes
  };
  // Counts within one window, which is a buffer's: 32 bits, so that the
  // split travels in two registers.
  constexpr LineSplit(std::size_t length, std::size_t consumed, std::size_t kept, Met met)
      : length(static_cast<std::uint32_t>(length)),
        consumed(static_cast<std::uint32_t>(consumed)),
        kept(static_cast<std::uint32_t>(kept)),
        met(met) {}

  // The line's bytes to take from the window's front, in order (a reader
  // keeps as many of them as it holds).
  std::uint32_t length;
  // The bytes done with: the taken ones, and a CR with its LF.
  std::uint32_t consumed;
  // The rest of the window, after the consumed bytes, where it needs more
  // (at most CARRIED_BYTES): all of a short line so far, or the CR that
  // ends the window, whose LF may come next.
  std::uint32_t kept;
  Met met;
};
static_assert(sizeof(LineSplit) == 16);

// The LONGEST of a reader that takes lines of any length. One that takes
// only lines of at most a block's bytes asks for SHORT_LINE: a longer line
// then gives a split that takes and consumes nothing (Met::longer).
inline constexpr std::size_t ANY_LENGTH = std::numeric_limits<std::size_t>::max();

// The splitter's first look: where the first CR or Ctrl-Z of the window's
// first block lies, or the block's size where it holds neither.
inline std::size_t first_stop(const std::uint8_t* window) {
  return lowest_set_bit(ByteBlock(window).positions_of_either(CR, END_MARK) | 1U << ByteBlock::SIZE);
}
// What the first look finds for most lines: a CR, at `stop`, with a byte
// behind it before `end`.
inline bool cr_with_byte_behind(const std::uint8_t* window, const std::uint8_t* end, std::size_t stop) {
  return window + stop + 1 < end && window[stop] == CR;
}
// Where a line whose CR is at `cr`, with a byte behind it, ends: past the
// CR, and an LF right behind it.
inline const std::uint8_t* past_line_end(const std::uint8_t* cr) {
  const std::uint8_t* behind = cr + 1;
  if (*behind == LF) [[likely]] ++behind;  // a file's lines mostly end alike
  return behind;
}

namespace split_detail {

// Where the first CR or Ctrl-Z lies among `count` bytes, or `count`: the
// blocks from the second on, for lines longer than one. Out of line: the
// lines that lie in one block are the most by far.
[[gnu::noinline]] inline std::size_t find_stop_past_first_block(const std::uint8_t* window, std::size_t count) {
  for (std::size_t done = ByteBlock::SIZE; done < count; done += ByteBlock::SIZE) {
    const std::uint32_t stops = ByteBlock(window + done).positions_of_either(CR, END_MARK);
    if (stops != 0) {
      const std::size_t stop = done + lowest_set_bit(stops);
      return stop < count ? stop : count;
    }
  }
  return count;
}

// The rest of split_from: any split but that of a CR with a byte behind it.
template <std::size_t LONGEST>
[[gnu::always_inline]] inline LineSplit split_other_line(const std::uint8_t* window, std::size_t size,
                                                         std::size_t stop, bool last) {
  using Met = LineSplit::Met;
  if (stop == ByteBlock::SIZE && size > ByteBlock::SIZE) {
    if constexpr (LONGEST == ByteBlock::SIZE) {
      if (window[LONGEST] != CR && window[LONGEST] != END_MARK) return {0, 0, 0, Met::longer};
    } else {
      stop = find_stop_past_first_block(window, size);
    }
  }
  if (stop < size) {
    if (window[stop] == END_MARK) return {stop, stop, 0, Met::end_mark};
    if (stop + 1 < size) return {stop, static_cast<std::size_t>(past_line_end(window + stop) - window), 0, Met::cr};
    if (last) return {stop, size, 0, Met::cr};
  } else {
    stop = size;  // no stop in the window: all of it is line
    if (last) return {size, size, 0, Met::window_end};
  }
  // A short line's bytes go on with the next window, to be split whole; of
  // a longer one, a CR as the last byte.
  if (size <= CARRIED_BYTES) return {0, 0, size, Met::needs_more};
  return {stop, stop, size - stop, Met::needs_more};
}

}  // namespace split_detail

// The split of the bytes from `window` to `end`, which keeps SCAN_BLOCK - 1
// readable bytes behind them, once the first look has found `stop`.
// `last`: no byte will follow (the source gave none): a line the window's
// end cuts ends there, and a CR as its last byte has no LF behind it.
template <std::size_t LONGEST = ANY_LENGTH>
[[gnu::always_inline]] inline LineSplit split_from(const std::uint8_t* window, const std::uint8_t* end,
                                                   std::size_t stop, bool last = false) {
  static_assert(LONGEST == ByteBlock::SIZE || LONGEST == ANY_LENGTH);
  if (cr_with_byte_behind(window, end, stop)) [[likely]] {
    return {stop, static_cast<std::size_t>(past_line_end(window + stop) - window), 0, LineSplit::Met::cr};
  }
  return split_detail::split_other_line<LONGEST>(window, static_cast<std::size_t>(end - window), stop, last);
}

// The whole split: the one function that the line rules live in.
template <std::size_t LONGEST = ANY_LENGTH>
[[gnu::always_inline]] inline LineSplit split_line(const std::uint8_t* window, const std::uint8_t* end,
                                                   bool last = false) {
  return split_from<LONGEST>(window, end, first_stop(window), last);
}

}  // namespace triplet::inline v1::textio
