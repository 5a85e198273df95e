// SourceStream: the source, delivered line by line, as split_line splits it.
// Lines that lie whole in the buffer can also be taken where they lie
// (BufferedLines). What a split keeps of a line that the buffer's end cuts
// goes just in front of where the next read lands, to be joined by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bounded_text.h"
#include "common/byte_block.h"
#include "buffered_lines.h"
#include "line_split.h"
#include "text_stream.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::textio {

class SourceStream final : public TextStream {
 public:
  // How the last line read_line gave ended: the public type itself.
  using LineEnded = ::triplet::LineEnd;

  explicit SourceStream(StreamContext& context) : TextStream(context) {}
  // The stream `other` is, in `context` (which holds what other's context
  // held): it reads on from where `other` stands, over the same handle, and
  // `other` must read no more.
  SourceStream(const SourceStream& other, StreamContext& context) : SourceStream(other) { context_ = &context; }

  // An empty name opens standard input.
  void open_for_reading();
  // What the bound name reaches now, before it is opened.
  [[nodiscard]] HandleInfo target() const { return TextStream::target(false); }

  // The next line without its line end, cut to 255 bytes; the rest of the line
  // and its line end are consumed.
  void read_line(BoundedText& line) {
    BufferedLines lines = checked_lines();
    if (!read_short_line(lines, line)) read_line_slowly(line);
  }
  [[nodiscard]] LineEnded last_line_end() const { return last_line_end_; }
  // What a terminal's expansion has made of the bytes read so far, in bytes:
  // the CRs put in front of its LFs, less the bytes read that wait to be
  // expanded. 0 for any other source: every byte read lands as it is.
  [[nodiscard]] std::int64_t terminal_expansion() const {
    return static_cast<std::int64_t>(terminal_crs_) - static_cast<std::int64_t>(terminal_end_ - terminal_position_);
  }
  // True at the physical end or in front of Ctrl-Z; consumes nothing.
  bool at_end() {
    if (position_ < end_ && readable()) return ends_text(buffer_[position_]);
    return at_end_slowly();
  }
  // The bytes read but not yet handed out: what the source has consumed is
  // what was read less these.
  [[nodiscard]] std::size_t buffered() const { return end_ - position_; }
  // True when the buffer holds a byte of text, so that at_end is false
  // without a system call.
  [[nodiscard]] bool text_waits_in_buffer() const {
    return position_ < end_ && !ends_text(buffer_[position_]) && readable();
  }

  // The whole lines in the buffer, to be taken and then handed back to
  // consume(), read_cut_line() or read_drained(). None while a failure is
  // pending or the stream is not open for reading.
  [[nodiscard]] BufferedLines buffered_lines() const {
    const BufferedLines checked = checked_lines();
    return lines_between(checked.next(), checked.end());
  }
  void consume(const BufferedLines& lines) { position_ = static_cast<std::size_t>(lines.next() - buffer_.data()); }
  // Consume `lines` (once take() has said false) and make the read that the
  // general path would make next. On `joined`, the read brought bytes and
  // `lines` become the refilled buffer's. `none`, and no call, for a
  // terminal, whose reads the general path makes.
  // - The buffer ends inside a short line (the split needs more, and keeps
  //   all of it): the line's bytes move to just in front of where the read
  //   lands, so that the line goes on into what it brings. `read_whole`
  //   when the read brought nothing: the line is then read whole into
  //   `line`, as read_line would read it.
  ReadPast read_cut_line(BufferedLines& lines, BoundedText& line);
  // - No byte is left: the end test's read. `text_ended` when it brought
  //   none (the input ended, the read failed or met a break): the end test
  //   is then true, and is not made again. `none` also when no read may be
  //   made (a failure waits, or the stream is not open for reading).
  ReadPast read_drained(BufferedLines& lines);

  // Releases the handle unless it is standard input.
  void close_stream();

 private:
  // Most lines are short and lie in the buffer whole, with the byte behind
  // their CR: such a line is taken in one step. False, with nothing consumed,
  // for any other.
  bool read_short_line(BufferedLines& lines, BoundedText& line) {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (!lines.take(bytes, length)) return false;
    line.clear();
    std::memcpy(line.end_for_copy(), bytes, SHORT_LINE);
    line.grow(length);
    consume(lines);
    last_line_end_ = cr_line_end(static_cast<std::size_t>(lines.next() - (bytes + length)));
    return true;
  }
  // The whole lines in the buffer, every one taken checked.
  [[nodiscard]] BufferedLines checked_lines() const {
    const std::uint8_t* const next = buffer_.data() + position_;
    return {next, next, readable() ? buffer_.data() + end_ : next};
  }
  // The lines from `next` to `end`, those far enough from it and from any
  // Ctrl-Z taken unchecked.
  [[nodiscard]] BufferedLines lines_between(const std::uint8_t* next, const std::uint8_t* end) const;
  // Those of a buffer that a read has just refilled.
  [[nodiscard]] BufferedLines refilled_lines() const {
    return lines_between(buffer_.data() + position_, buffer_.data() + end_);
  }
  [[nodiscard]] bool readable() const { return state_ == State::open_for_reading && !failure_pending(); }
  // Any line that read_short_line does not take.
  void read_line_slowly(BoundedText& line);
  // Collects the line that starts at position_ into `line`, split by split,
  // reading where a split needs more. `last`: the read behind the buffered
  // bytes brought nothing.
  void collect_line(BoundedText& line, bool last);
  bool at_end_slowly();
  // The `kept` bytes at the buffer's end, from position_ on, moved to just
  // in front of READ_AT.
  void keep_in_front(std::size_t kept) {
    static_assert(CARRIED_BYTES == ByteBlock::SIZE, "kept bytes move as one block");
    ByteBlock(buffer_.data() + position_).store(buffer_.data() + READ_AT - kept);  // loaded whole: they may overlap
  }
  // The read behind the `kept` bytes in front of READ_AT (none when the
  // buffer is empty): true when it brought a byte.
  bool refill(std::size_t kept);
  // The same for a stream that is not a terminal.
  bool read_behind(std::size_t kept);
  void fill_from_terminal();
  // The `kept` bytes of a cut line once the read behind them brought nothing.
  ReadPast read_cut_line_whole(BoundedText& line);

  SourceStream(const SourceStream&) = default;  // for the carry-over constructor alone

  // False while no Ctrl-Z can be in the buffer: the read that filled it
  // brought none, and the bytes kept in front of them hold none.
  bool may_hold_end_mark_ = true;

  LineEnded last_line_end_ = LineEnded::end_of_input;

  bool terminal_ = false;
  // A terminal read that brought nothing: the source ends there, even in the
  // middle of a line, and no read is made again.
  bool terminal_ended_ = false;

  // Where every read lands (a terminal's bytes once they are expanded):
  // behind room for the bytes a split keeps, which go just in front of it,
  // and aligned, so that the look for Ctrl-Z compares the read's blocks
  // where they lie.
  static constexpr std::size_t READ_AT = CARRIED_BYTES;
  static_assert(READ_AT % ByteBlock::ALIGNMENT == 0);

  std::size_t position_ = 0;  // the next byte to hand out
  std::size_t end_ = 0;       // one past the bytes the last read delivered
  alignas(ByteBlock::ALIGNMENT) std::array<std::uint8_t, WINDOW_BUFFER_SIZE<STREAM_BUFFER_SIZE>> buffer_{};

  // A terminal delivers LF for Enter where the line rules want CR LF. Bytes
  // read from a terminal wait here until their expansion fits the buffer.
  std::size_t terminal_position_ = 0;
  std::size_t terminal_end_ = 0;
  std::uint64_t terminal_crs_ = 0;  // put in front of LFs so far
  std::array<std::uint8_t, STREAM_BUFFER_SIZE> terminal_bytes_{};
};

// The cut line's steps, inline: the fast path takes them once a read, and a
// call for each cost it more than the steps themselves.

inline bool SourceStream::read_behind(std::size_t kept) {
  const CallOutcome got = context_->calls().read(handle_, buffer_.data() + READ_AT, STREAM_BUFFER_SIZE);
  if (got.failure != 0) context_->leave_pending(got.failure);
  // Set after the call, so that the values stay in registers across it.
  position_ = READ_AT - kept;
  end_ = READ_AT + (got.failure == 0 && !got.interrupted ? static_cast<std::size_t>(got.value) : 0);
  // Kept bytes are a cut line's, which holds no Ctrl-Z; the blocks looked
  // at may reach past what the read brought, which can only say "may".
  constexpr std::size_t BLOCKS = STREAM_BUFFER_SIZE / ByteBlock::SIZE;
  may_hold_end_mark_ = blocks_may_end_text<BLOCKS>(buffer_.data() + READ_AT);
  return end_ != READ_AT;
}

inline BufferedLines SourceStream::lines_between(const std::uint8_t* next, const std::uint8_t* end) const {
  // Lines start unchecked up to SHORT_LINE + 1 bytes before the last byte
  // or a Ctrl-Z, whichever comes first.
  const std::uint8_t* const mark =
      may_hold_end_mark_ ? find_end_mark(next, static_cast<std::size_t>(end - next)) : nullptr;
  return BufferedLines::up_to(next, mark != nullptr ? mark : end - 1, end);
}

inline ReadPast SourceStream::read_cut_line(BufferedLines& lines, BoundedText& line) {
  consume(lines);
  if (terminal_) return ReadPast::none;
  const std::size_t kept = end_ - position_;
  keep_in_front(kept);
  if (!read_behind(kept)) return read_cut_line_whole(line);
  lines = refilled_lines();
  return ReadPast::joined;
}

inline ReadPast SourceStream::read_drained(BufferedLines& lines) {
  consume(lines);
  if (terminal_ || !readable()) return ReadPast::none;
  if (!read_behind(0)) return ReadPast::text_ended;
  lines = refilled_lines();
  return ReadPast::joined;
}

}  // namespace triplet::inline v1::textio
