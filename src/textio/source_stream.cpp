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
    context_.leave_pending(ACCESS_DENIED);
    return;
  }
  terminal_ = opened_.known && opened_.terminal;
  state_ = State::open_for_reading;
}

void SourceStream::fill_from_terminal() {
  if (terminal_position_ == terminal_end_) {
    if (terminal_ended_) return;
    const CallOutcome got = context_.calls().read(handle_, terminal_bytes_.data(), STREAM_BUFFER_SIZE);
    if (got.failure != 0) context_.leave_pending(got.failure);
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

bool SourceStream::refill(std::size_t kept) {
  position_ = 0;
  end_ = kept;
  if (terminal_) {
    fill_from_terminal();  // never with bytes kept: terminal lines are not carried
  } else {
    const CallOutcome got = context_.calls().read(handle_, buffer_.data() + kept, STREAM_BUFFER_SIZE);
    if (got.failure != 0) context_.leave_pending(got.failure);
    if (got.failure == 0 && !got.interrupted) end_ += static_cast<std::size_t>(got.value);
  }
  return end_ != kept;
}

void SourceStream::read_line_slowly(BoundedText& line) {
  line.clear();
  if (failure_pending()) return;
  if (state_ != State::open_for_reading) {
    context_.leave_pending(NOT_OPEN_FOR_READING);
    return;
  }
  // Once the cut bytes are joined by what the read brought, the line is
  // collected as if they had been collected before the read.
  if (FAST_PATH && holds_cut_line()) {
    if (complete_cut_line(line) == CutLine::read_whole || read_short_line(line)) return;
  }
  collect_line(line);
}

bool SourceStream::holds_cut_line() const {
  const std::size_t cut = end_ - position_;
  if (cut == 0 || cut > CARRIED_BYTES || terminal_ || state_ != State::open_for_reading || failure_pending()) {
    return false;
  }
  return (ByteBlock(buffer_.data() + position_).positions_of_either(CR, END_MARK) & ((1U << cut) - 1)) == 0;
}

SourceStream::CutLine SourceStream::complete_cut_line(BoundedText& line) {
  const std::size_t cut = end_ - position_;
  std::uint8_t carried[CARRIED_BYTES];  // the cut bytes and the front may overlap
  std::memcpy(carried, buffer_.data() + position_, CARRIED_BYTES);
  std::memcpy(buffer_.data(), carried, CARRIED_BYTES);
  if (refill(cut)) return CutLine::joined;
  // As after collecting the cut bytes and then a read that brought nothing.
  line.assign({buffer_.data(), cut});
  position_ = end_ = 0;
  finish_line(false);
  return CutLine::read_whole;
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
    context_.leave_pending(NOT_OPEN_FOR_READING);
    return true;
  }
  if (position_ == end_ && !refill()) return true;
  return buffer_[position_] == END_MARK;
}

void SourceStream::close_stream() {
  if (may_close()) release_handle();
}

}  // namespace triplet::textio
