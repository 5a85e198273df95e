// The line rules, and the only code that knows CR, LF and Ctrl-Z: a CR ends
// a line and an LF right behind it belongs to the line end; Ctrl-Z ends the
// text and is never consumed; a line is written back with CR LF; a
// terminal's Enter (LF) stands for CR LF. split_line looks at a window of
// source bytes that starts where a line (or the rest of one) starts, and
// says what the window holds of it. It makes no call and keeps nothing:
// every reader of the source keeps what it says to keep and brings the next
// window. Its two halves, first_stop and split_from, serve a reader that
// makes the first look in its own loop, and split_unchecked is the fast
// stage's one step, the same split where the window is known to go on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/byte_block.h"
#include "common/over_read.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::textio {

using common::ByteBlock;
using common::lowest_set_bit;
using common::OVER_READ;
using common::SCAN_BLOCK;
using common::SHORT_LINE;

// The bytes as the public header names them for the library's users.
inline constexpr std::uint8_t CR = ::triplet::CR;
inline constexpr std::uint8_t LF = ::triplet::LF;
inline constexpr std::uint8_t END_MARK = ::triplet::END_MARK;

// How a line is written: the header line into the code file, a report.
inline constexpr std::array<std::uint8_t, 2> LINE_END{CR, LF};

// Whether `byte` ends the text.
constexpr bool ends_text(std::uint8_t byte) { return byte == END_MARK; }
// The first Ctrl-Z among `count` bytes, or none.
inline const std::uint8_t* find_end_mark(const std::uint8_t* bytes, std::size_t count) {
  return count == 0 ? nullptr : static_cast<const std::uint8_t*>(std::memchr(bytes, END_MARK, count));
}
// Whether BLOCKS whole blocks from `bytes` may hold a Ctrl-Z.
template <std::size_t BLOCKS>
bool blocks_may_end_text(const std::uint8_t* bytes) {
  return ByteBlock::any_of<BLOCKS>(bytes, END_MARK);
}

// The bytes a split keeps for the next window, and the room a buffer of
// windows needs around each: the public header's, whose reader of lines
// holds such a buffer.
using ::triplet::detail::CARRIED_BYTES;
using ::triplet::detail::WINDOW_BUFFER_SIZE;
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

// How the line a split consumed ended, as the library tells it.
using LineEnd = ::triplet::LineEnd;
// A line that a CR ended, and `line_end` bytes consumed behind its text.
constexpr LineEnd cr_line_end(std::size_t line_end) { return line_end == 2 ? LineEnd::cr_lf : LineEnd::cr; }
constexpr LineEnd line_end_of(const LineSplit& split) {
  if (split.met == LineSplit::Met::cr) return cr_line_end(split.consumed - split.length);
  return split.met == LineSplit::Met::end_mark ? LineEnd::end_mark : LineEnd::end_of_input;
}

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

// The split of a short line where the window is known to go on: at least
// SHORT_LINE + 2 bytes lie from `window`, none of the first SHORT_LINE + 1
// is Ctrl-Z, and `block` is the ByteBlock at `window`. Where the block
// holds a CR: true, with the line's `length` and where the `next` line
// starts (past the CR and an LF behind it), as split_line gives them. False,
// with both untouched, where it holds none: a line longer than SHORT_LINE,
// or one of exactly that many bytes.
//
// Where the next line starts decides where a loop of these reads next, so it
// is that loop's longest chain. With LF_FROM_BLOCK, whether an LF is behind
// the CR comes from a block one byte on, loaded with the line's own, not
// from a load that waits for the CR's place. It shifts by a variable count,
// which is cheap only with BMI2; elsewhere the byte is read.
template <bool LF_FROM_BLOCK>
[[gnu::always_inline]] inline bool split_unchecked(const ByteBlock& block, const std::uint8_t* window,
                                                   std::size_t& length, const std::uint8_t*& next) {
  const std::uint32_t line_ends = block.positions_of(CR);
  if (line_ends == 0) [[unlikely]] return false;
  const std::size_t line_length = lowest_set_bit(line_ends);
  length = line_length;
  if constexpr (LF_FROM_BLOCK) {
    const std::uint32_t lf_behind = ByteBlock(window + 1).positions_of(LF);
    next = window + line_length + 1 + ((lf_behind >> line_length) & 1U);
  } else {
    const std::uint8_t* const behind = window + line_length + 1;
    next = behind + static_cast<std::size_t>(*behind == LF);  // no branch: the data decides
  }
  return true;
}

// A terminal's bytes as the line rules read them: each Enter (LF) becomes
// CR LF. Copies from `from` to `to` until either runs out (an LF whose pair
// does not fit waits); says how many bytes it took and put, and how many CRs
// it put in.
struct TerminalExpansion {
  std::size_t taken = 0;
  std::size_t put = 0;
  std::size_t crs = 0;
};
inline TerminalExpansion expand_terminal_bytes(const std::uint8_t* from, std::size_t count, std::uint8_t* to,
                                               std::size_t room) {
  TerminalExpansion done;
  while (done.taken < count) {
    const std::uint8_t byte = from[done.taken];
    const std::size_t needs = byte == LF ? 2 : 1;
    if (done.put + needs > room) break;
    if (byte == LF) {
      to[done.put++] = CR;
      ++done.crs;
    }
    to[done.put++] = byte;
    ++done.taken;
  }
  return done;
}

}  // namespace triplet::inline v1::textio
