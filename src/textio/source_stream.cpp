#include "source_stream.h"

#include <algorithm>
#include <cstring>

namespace triplet::textio {
namespace {

// How many of the `count` bytes at `from` come before the first CR or Ctrl-Z.
// The bytes are taken a ByteBlock at a time, up to SIZE - 1 beyond `count`,
// so `from` must have that much readable room; with `to`, the blocks are
// copied there as well.
template <bool COPY>
std::size_t scan_to_line_stop(const std::uint8_t* from, std::size_t count, std::uint8_t* to = nullptr) {
  for (std::size_t done = 0;; done += ByteBlock::SIZE) {
    const ByteBlock block(from + done);
    if constexpr (COPY) std::memcpy(to + done, from + done, ByteBlock::SIZE);
    const std::uint32_t stops = block.positions_of_either(CR, END_MARK);
    if (stops != 0) return std::min<std::size_t>(count, done + lowest_set_bit(stops));
    if (done + ByteBlock::SIZE >= count) return count;
  }
}

}  // namespace

void SourceStream::open_for_reading() {
  if (!may_open()) return;
  if (is_open()) close_stream();
  position_ = end_ = 0;
  terminal_position_ = terminal_end_ = 0;
  terminal_ended_ = false;
  if (!open_handle(false)) return;
  if (owns_handle_ && opened_.known && opened_.directory) {
    release_handle();
    context_->leave_pending(ACCESS_DENIED);
    return;
  }
  terminal_ = opened_.known && opened_.terminal;
  state_ = State::open_for_reading;
}

void SourceStream::fill_from_terminal() {
  if (terminal_position_ == terminal_end_) {
    if (terminal_ended_) return;
    const CallOutcome got = context_->calls().read(handle_, terminal_bytes_.data(), STREAM_BUFFER_SIZE);
    if (got.failure != 0) context_->leave_pending(got.failure);
    terminal_position_ = 0;
    terminal_end_ = got.failure == 0 && !got.interrupted ? static_cast<std::size_t>(got.value) : 0;
    terminal_ended_ = got.failure == 0 && !got.interrupted && got.value == 0;
  }
  // Each LF becomes CR LF; an LF whose pair does not fit waits for the next refill.
  while (terminal_position_ < terminal_end_) {
    const std::uint8_t byte = terminal_bytes_[terminal_position_];
    if (byte == LF) {
      if (end_ + 2 > STREAM_BUFFER_SIZE) break;
      buffer_[end_++] = CR;
    } else if (end_ == STREAM_BUFFER_SIZE) {
      break;
    }
    buffer_[end_++] = byte;
    ++terminal_position_;
  }
}

bool SourceStream::refill() {
  if (!terminal_) return read_behind(0);
  position_ = 0;
  end_ = 0;
  fill_from_terminal();
  may_hold_end_mark_ = true;
  return end_ != 0;
}

void SourceStream::read_line_slowly(const BufferedLines& lines, BoundedText& line) {
  line.clear();
  if (failure_pending()) return;
  if (state_ != State::open_for_reading) {
    context_->leave_pending(NOT_OPEN_FOR_READING);
    return;
  }
  // Once the cut bytes are joined by what the read brought, the line is
  // collected as if they had been collected before the read.
  if (lines.holds_cut_line()) {
    BufferedLines refilled = lines;
    const ReadPast past = read_cut_line(refilled, line);
    if (past == ReadPast::read_whole || (past == ReadPast::joined && read_short_line(refilled, line))) return;
  }
  collect_line(line);
}

// As after collecting the `cut` bytes and then a read that brought nothing:
// for a CR, that read was the one that looked for its LF. Out of the way of
// the reads that bring bytes.
[[gnu::noinline]] SourceStream::ReadPast SourceStream::read_cut_line_whole(BoundedText& line, std::size_t cut) {
  const std::uint8_t* const bytes = buffer_.data() + position_;  // where the read left them
  const bool ends_with_cr = bytes[cut - 1] == CR;
  line.assign({bytes, ends_with_cr ? cut - 1 : cut});
  position_ = end_ = 0;
  if (!ends_with_cr) finish_line(false);
  return ReadPast::read_whole;
}

void SourceStream::collect_line(BoundedText& line) {
  // The line's bytes, up to a CR or Ctrl-Z, at most 255 of them.
  bool at_stop = false;
  while (!line.full()) {
    if (position_ == end_ && !refill()) break;
    const std::size_t wanted = std::min(end_ - position_, BoundedText::CAPACITY - line.size());
    const std::size_t taken = scan_to_line_stop<true>(buffer_.data() + position_, wanted, line.end_for_copy());
    line.grow(taken);
    position_ += taken;
    if (taken < wanted) {
      at_stop = true;
      break;
    }
  }
  finish_line(at_stop);
}

void SourceStream::finish_line(bool at_stop) {
  while (!at_stop) {
    if (position_ == end_ && (failure_pending() || !refill())) return;
    position_ += scan_to_line_stop<false>(buffer_.data() + position_, end_ - position_);
    at_stop = position_ != end_;
  }
  if (buffer_[position_] == END_MARK) return;
  ++position_;  // the CR, and an LF right behind it
  if (position_ == end_ && !refill()) return;
  if (buffer_[position_] == LF) ++position_;
}

bool SourceStream::at_end_slowly() {
  if (failure_pending()) return true;
  if (state_ != State::open_for_reading) {
    context_->leave_pending(NOT_OPEN_FOR_READING);
    return true;
  }
  if (position_ == end_ && !refill()) return true;
  return buffer_[position_] == END_MARK;
}

void SourceStream::close_stream() {
  if (may_close()) release_handle();
}

}  // namespace triplet::textio
