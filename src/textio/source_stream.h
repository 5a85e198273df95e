// SourceStream: the source, delivered line by line. A CR ends a line and an
// LF right behind it belongs to the line end; Ctrl-Z ends the text and is
// never consumed. Lines that lie whole in the buffer can also be taken where
// they lie (BufferedLines), and a line that the buffer's end cuts carried to
// its front to be joined by the next read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bounded_text.h"
#include "common/build_options.h"
#include "common/byte_block.h"
#include "text_stream.h"

namespace triplet::textio {

// The most bytes of a line cut by a source buffer's end that move to the
// buffer's front, to be joined there by the next read: a short line's.
inline constexpr std::size_t CARRIED_BYTES = SHORT_LINE;

// The lines that lie whole in a source stream's buffer, taken without a
// system call. Only a line of at most SHORT_LINE bytes whose CR and the byte
// behind that CR are both in the buffer is taken here; at any other the
// window stops, and the stream's own operations go on from there. A taken
// line's bytes stay put until the stream reads again, with the rest of the
// buffer and OVER_READ bytes readable behind them.
class BufferedLines {
 public:
  [[nodiscard]] const std::uint8_t* next() const { return next_; }

  // True while the next line's first SHORT_LINE + 2 bytes lie in the buffer
  // and none of the first SHORT_LINE + 1 is Ctrl-Z: take_unchecked then
  // serves, with no test of the buffer's end or of Ctrl-Z.
  [[nodiscard]] bool unchecked() const { return next_ < unchecked_end_; }

  // The next line's length, without its line end, and the line consumed with
  // that line end, when unchecked() holds and `block` is the ByteBlock at
  // next(). False, with nothing consumed, for a line longer than SHORT_LINE.
  bool take_unchecked(const ByteBlock& block, std::size_t& length) {
    const std::size_t line_length = lowest_set_bit(block.positions_of(CR) | 1U << SHORT_LINE);
    if (line_length == SHORT_LINE && next_[SHORT_LINE] != CR) [[unlikely]] return false;
    length = line_length;
    const std::uint8_t* const behind = next_ + line_length + 1;
    next_ = behind + static_cast<std::size_t>(*behind == LF);  // no branch: the data decides
    return true;
  }

  // The same anywhere in the buffer: false, with nothing consumed, also when
  // the line meets Ctrl-Z or the buffer's end, or its CR is the last byte.
  bool take(const std::uint8_t*& bytes, std::size_t& length) {
    const ByteBlock block(next_);
    const std::size_t line_length = lowest_set_bit(block.positions_of_either(CR, END_MARK) | 1U << SHORT_LINE);
    // The first stop must be a CR, and there must be a byte behind it.
    const std::uint8_t* const behind = next_ + line_length + 1;
    if (behind >= end_ || behind[-1] != CR) return false;
    bytes = next_;
    length = line_length;
    next_ = behind;
    if (*behind == LF) [[likely]] ++next_;  // a file's lines mostly end alike
    return true;
  }

 private:
  friend class SourceStream;
  BufferedLines(const std::uint8_t* next, const std::uint8_t* unchecked_end, const std::uint8_t* end)
      : next_(next), unchecked_end_(unchecked_end), end_(end) {}

  const std::uint8_t* next_;
  const std::uint8_t* unchecked_end_;
  const std::uint8_t* end_;
};

class SourceStream final : public TextStream {
 public:
  // What carry_cut_line did: nothing, the next line being no cut line; the
  // line goes on from the buffer's front; or, the read having brought
  // nothing, the line is read whole.
  enum class CutLine : std::uint8_t { none, joined, read_whole };

  explicit SourceStream(StreamContext& context) : TextStream(context) {}

  // An empty name opens standard input.
  void open_for_reading();
  // What the bound name reaches now, before it is opened.
  [[nodiscard]] HandleInfo target() const { return TextStream::target(false); }

  // The next line without its line end, cut to 255 bytes; the rest of the line
  // and its line end are consumed.
  void read_line(BoundedText& line) {
    if (!FAST_PATH || !read_short_line(line)) read_line_slowly(line);
  }
  // True at the physical end or in front of Ctrl-Z; consumes nothing.
  bool at_end() {
    if (position_ < end_ && state_ == State::open_for_reading && !failure_pending()) {
      return buffer_[position_] == END_MARK;
    }
    return at_end_slowly();
  }
  // True when the buffer holds a byte of text, so that at_end is false
  // without a system call.
  [[nodiscard]] bool text_waits_in_buffer() const {
    return position_ < end_ && buffer_[position_] != END_MARK && state_ == State::open_for_reading &&
           !failure_pending();
  }

  // The whole lines in the buffer, to be handed back to consume(). None while
  // a failure is pending or the stream is not open for reading.
  [[nodiscard]] BufferedLines buffered_lines() const;
  void consume(const BufferedLines& lines) { position_ = static_cast<std::size_t>(lines.next_ - buffer_.data()); }
  // When the buffer's end cuts the next line after at most CARRIED_BYTES of
  // it, so that the line may be short (no CR or Ctrl-Z is among those bytes,
  // or only a CR as the last, whose LF may come next): makes the read that
  // read_line would make next, keeping the line's first bytes in front of
  // what the read brings. `joined` when the read brought bytes: the line goes
  // on from the buffer's front, usually whole there. `read_whole` when it
  // brought none: `line` then holds the line, read the way read_line reads
  // it, every read made. `none`, with nothing done, for any other line.
  CutLine carry_cut_line(BoundedText& line);

  // Releases the handle unless it is standard input.
  void close_stream();

 private:
  // Most lines are short and lie in the buffer whole, with the byte behind
  // their CR: such a line is taken in one step. False, with nothing consumed,
  // for any other.
  bool read_short_line(BoundedText& line) {
    BufferedLines lines = checked_lines();
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (!lines.take(bytes, length)) return false;
    line.clear();
    std::memcpy(line.end_for_copy(), bytes, SHORT_LINE);
    line.grow(length);
    consume(lines);
    return true;
  }
  // The whole lines in the buffer, every one taken checked.
  [[nodiscard]] BufferedLines checked_lines() const {
    const std::uint8_t* const next = buffer_.data() + position_;
    const bool readable = state_ == State::open_for_reading && !failure_pending();
    return {next, next, readable ? buffer_.data() + end_ : next};
  }
  void read_line_slowly(BoundedText& line);
  // Collects the line from the buffer, reading as it empties.
  void collect_line(BoundedText& line);
  // The rest of a line once its bytes are collected: what passes 255 bytes up
  // to its CR or Ctrl-Z (when `at_stop` is false), then the CR and an LF.
  void finish_line(bool at_stop);
  bool at_end_slowly();
  // Reads into the emptied buffer: true when the read brought a byte.
  bool refill();
  // The read of a stream that is not a terminal, behind the first `kept`
  // bytes of the buffer: a cut line's, or none.
  bool read_behind(std::size_t kept);
  void fill_from_terminal();
  // The test of carry_cut_line: the next line is cut, short so far, and no
  // terminal's.
  [[nodiscard]] bool holds_cut_line() const;
  // The `cut` carried bytes once the read behind them brought nothing.
  CutLine read_cut_line_whole(BoundedText& line, std::size_t cut);

  // False while no Ctrl-Z can be in the buffer: the read that filled it
  // brought none, and the bytes kept in front of them hold none.
  bool may_hold_end_mark_ = true;

  bool terminal_ = false;
  // A terminal read that brought nothing: the source ends there, even in the
  // middle of a line, and no read is made again.
  bool terminal_ended_ = false;

  std::size_t position_ = 0;  // the next byte to hand out
  std::size_t end_ = 0;       // the bytes the last read delivered, behind any carried ones
  std::array<std::uint8_t, CARRIED_BYTES + STREAM_BUFFER_SIZE + OVER_READ> buffer_{};

  // A terminal delivers LF for Enter where the line rules want CR LF. Bytes
  // read from a terminal wait here until their expansion fits the buffer.
  std::size_t terminal_position_ = 0;
  std::size_t terminal_end_ = 0;
  std::array<std::uint8_t, STREAM_BUFFER_SIZE> terminal_bytes_{};
};

// The cut line's steps, inline: the fast path takes them once a read, and a
// call for each cost it more than the steps themselves.

inline bool SourceStream::read_behind(std::size_t kept) {
  position_ = 0;
  end_ = kept;
  const CallOutcome got = context_.calls().read(handle_, buffer_.data() + kept, STREAM_BUFFER_SIZE);
  if (got.failure != 0) context_.leave_pending(got.failure);
  if (got.failure == 0 && !got.interrupted) end_ += static_cast<std::size_t>(got.value);
  // Kept bytes are a cut line's, which holds no Ctrl-Z; the blocks looked
  // at may reach past what the read brought, which can only say "may".
  constexpr std::size_t BLOCKS = STREAM_BUFFER_SIZE / ByteBlock::SIZE;
  may_hold_end_mark_ = ByteBlock::any_of<BLOCKS>(buffer_.data() + kept, END_MARK);
  return end_ != kept;
}

inline bool SourceStream::holds_cut_line() const {
  const std::size_t cut = end_ - position_;
  if (cut == 0 || cut > CARRIED_BYTES || terminal_ || state_ != State::open_for_reading || failure_pending()) {
    return false;
  }
  const std::uint32_t stops = ByteBlock(buffer_.data() + position_).positions_of_either(CR, END_MARK);
  const std::uint32_t last = 1U << (cut - 1);
  return (stops & (last - 1)) == 0 && ((stops & last) == 0 || buffer_[end_ - 1] == CR);
}

inline SourceStream::CutLine SourceStream::carry_cut_line(BoundedText& line) {
  if (!holds_cut_line()) return CutLine::none;
  const std::size_t cut = end_ - position_;
  static_assert(CARRIED_BYTES == ByteBlock::SIZE, "a cut line moves as one block");
  ByteBlock(buffer_.data() + position_).store(buffer_.data());  // taken whole before it is stored: they may overlap
  if (read_behind(cut)) return CutLine::joined;
  return read_cut_line_whole(line, cut);
}

}  // namespace triplet::textio
