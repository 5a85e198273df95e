#include "source_stream.h"


namespace triplet::inline v1::textio {
void SourceStream::open_for_reading() {
  if (!may_open()) return;
  if (is_open()) close_stream();
  position_ = end_ = 0;
  terminal_position_ = terminal_end_ = 0;
  terminal_crs_ = 0;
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
  // What does not fit waits for the next refill.
  constexpr std::size_t FULL = READ_AT + STREAM_BUFFER_SIZE;
  const TerminalExpansion done = expand_terminal_bytes(terminal_bytes_.data() + terminal_position_,
                                                       terminal_end_ - terminal_position_, buffer_.data() + end_,
                                                       FULL - end_);
  terminal_position_ += done.taken;
  end_ += done.put;
  terminal_crs_ += done.crs;
}

bool SourceStream::refill(std::size_t kept) {
  if (!terminal_) return read_behind(kept);
  position_ = READ_AT - kept;
  end_ = READ_AT;
  fill_from_terminal();
  may_hold_end_mark_ = true;
  return end_ != READ_AT;
}

void SourceStream::read_line_slowly(BoundedText& line) {
  line.clear();
  last_line_end_ = LineEnded::end_of_input;
  if (failure_pending()) return;
  if (state_ != State::open_for_reading) {
    context_->leave_pending(NOT_OPEN_FOR_READING);
    return;
  }
  collect_line(line, false);
}

// Out of the way of the reads that bring bytes.
[[gnu::noinline]] ReadPast SourceStream::read_cut_line_whole(BoundedText& line) {
  line.clear();
  collect_line(line, true);
  return ReadPast::read_whole;
}

void SourceStream::collect_line(BoundedText& line, bool last) {
  // Set once the source gave nothing in the middle of the line: its bytes
  // are those collected, and the rest, up to its end, is passed over.
  bool settled = false;
  for (;;) {
    const std::uint8_t* const window = buffer_.data() + position_;
    const LineSplit split = split_line(window, buffer_.data() + end_, last);
    if (!settled) line.append({window, split.length});  // up to 255 bytes; the rest is cut
    position_ += split.consumed;
    last_line_end_ = line_end_of(split);
    if (split.met == LineSplit::Met::needs_more) {
      keep_in_front(split.kept);
      last = !refill(split.kept);
      continue;
    }
    if (split.met != LineSplit::Met::window_end || settled || line.full() || failure_pending()) return;
    // A read that brought nothing does not end a line whose bytes are still
    // being collected: the next one is made, and only a second empty read
    // ends it.
    settled = true;
    last = !refill(0);
  }
}

bool SourceStream::at_end_slowly() {
  if (failure_pending()) return true;
  if (state_ != State::open_for_reading) {
    context_->leave_pending(NOT_OPEN_FOR_READING);
    return true;
  }
  if (position_ == end_ && !refill(0)) return true;
  return ends_text(buffer_[position_]);
}

void SourceStream::close_stream() {
  if (may_close()) release_handle();
}

}  // namespace triplet::inline v1::textio
