// BufferedLines: the lines that lie whole in a source's buffer, the view of
// it that the fast stage takes them through, and what a read past that view
// did (ReadPast). Both sources, the stream over a handle and the one over
// memory, hand out this view.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/byte_block.h"
#include "line_split.h"

namespace triplet::inline v1::textio {

// The lines that lie whole in a source's buffer, taken without a
// system call. Only a line of at most SHORT_LINE bytes whose CR and the byte
// behind that CR are both in the buffer is taken here; at any other the
// window stops, split() says why, and the stream's own operations go on
// from there. A taken line's bytes stay put until the stream reads again,
// with the rest of the buffer and OVER_READ bytes readable behind them.
class BufferedLines {
 public:
  // The lines from `next` to `end`, those that start before `unchecked_end`
  // taken unchecked (the source gives the window its bounds).
  BufferedLines(const std::uint8_t* next, const std::uint8_t* unchecked_end, const std::uint8_t* end)
      : next_(next), unchecked_end_(unchecked_end), end_(end) {}
  // The lines from `next` to `end`, taken unchecked while they start more
  // than SHORT_LINE bytes before `stop` (the window's last byte, or a
  // Ctrl-Z in front of it), so that a line taken unchecked never reaches it.
  static BufferedLines up_to(const std::uint8_t* next, const std::uint8_t* stop, const std::uint8_t* end) {
    const std::ptrdiff_t unchecked = std::max<std::ptrdiff_t>(stop - next - static_cast<std::ptrdiff_t>(SHORT_LINE), 0);
    return {next, next + unchecked, end};
  }

  [[nodiscard]] const std::uint8_t* next() const { return next_; }
  // One byte behind the window's last.
  [[nodiscard]] const std::uint8_t* end() const { return end_; }

  // True while the next line's first SHORT_LINE + 2 bytes lie in the buffer
  // and none of the first SHORT_LINE + 1 is Ctrl-Z: take_unchecked then
  // serves, with no test of the buffer's end or of Ctrl-Z.
  [[nodiscard]] bool unchecked() const { return next_ < unchecked_end_; }

  // The next line's length, without its line end, and the line consumed with
  // that line end, when unchecked() holds and `block` is the ByteBlock at
  // next(): split_unchecked, the splitter's step for a window known to go
  // on (LF_FROM_BLOCK in the loop's AVX form). False, with nothing
  // consumed, for a line that take() serves.
  template <bool LF_FROM_BLOCK>
  bool take_unchecked(const ByteBlock& block, std::size_t& length) {
    return split_unchecked<LF_FROM_BLOCK>(block, next_, length, next_);
  }

  // The same anywhere in the buffer, as split_line splits it (its first look
  // and its most common case, here): false, with nothing consumed, for any
  // line but a short one that a CR ends in the buffer.
  bool take(const std::uint8_t*& bytes, std::size_t& length) {
    stop_ = first_stop(next_);
    if (!cr_with_byte_behind(next_, end_, stop_)) return false;
    bytes = next_;
    length = stop_;
    next_ = past_line_end(next_ + stop_);
    return true;
  }
  // Once take() has said false: the split of the line it left, for a
  // reader of short lines.
  [[nodiscard]] LineSplit split() const { return split_from<SHORT_LINE>(next_, end_, stop_); }

 private:
  const std::uint8_t* next_;
  const std::uint8_t* unchecked_end_;
  const std::uint8_t* end_;
  std::size_t stop_ = 0;  // what take()'s first look found
};

// What a read past the window did: nothing; a read that brought bytes, the
// lines going on from the refilled buffer; a cut line's read that brought
// none, the line read whole; the read made with no byte left that brought
// none, the text ended.
enum class ReadPast : std::uint8_t { none, joined, read_whole, text_ended };

}  // namespace triplet::inline v1::textio
