#include "code_stream.h"

#include <algorithm>
#include <cstring>

namespace triplet::inline v1::textio {

void CodeStream::create_for_writing() {
  if (!may_open()) return;
  if (is_open()) close_stream();
  position_ = 0;
  abandoned_ = false;
  if (!open_handle(true)) return;
  // A query that fails leaves a file stream: bytes then go out in whole buffers.
  device_ = opened_.known && opened_.char_device;
  state_ = State::open_for_writing;
}

bool CodeStream::write_out() {
  if (abandoned_) return false;
  const CallOutcome wrote = context_->calls().write(handle_, buffer_.data(), position_, device_);
  // Bytes that a failed write did not take are lost; the buffer starts over.
  position_ = 0;
  if (wrote.failure != 0) context_->leave_pending(wrote.failure);
  abandoned_ = wrote.interrupted;
  return !abandoned_;
}

void CodeStream::write_text_slowly(std::span<const std::uint8_t> text) {
  if (failure_pending()) return;
  if (state_ != State::open_for_writing) {
    context_->leave_pending(NOT_OPEN_FOR_WRITING);
    return;
  }
  while (!text.empty()) {
    const std::size_t taken = std::min<std::size_t>(text.size(), STREAM_BUFFER_SIZE - position_);
    std::memcpy(buffer_.data() + position_, text.data(), taken);
    position_ += taken;
    text = text.subspan(taken);
    if (position_ == STREAM_BUFFER_SIZE && !write_out()) return;
  }
}

// Out of line: once in 42 records, and the line loop keeps its registers.
[[gnu::noinline]] std::size_t CodeStream::write_out_full_buffer(std::size_t past_end) {
  position_ = STREAM_BUFFER_SIZE;
  // As write_text_slowly: the rest goes in after the write, whatever it did,
  // unless a further break gave it up.
  if (write_out()) {
    // The whole slack moves, a copy of known size; only past_end bytes count.
    std::memcpy(buffer_.data(), buffer_.data() + STREAM_BUFFER_SIZE, BufferRoom::LONGEST_PUT - 1);
    position_ = past_end;
  }
  // The stream is still a file open for writing: what the write left, a
  // failure or a break, is for the caller's check, before anything more is put.
  return position_;
}

void CodeStream::write_line_end() {
  const bool appends = !failure_pending() && state_ == State::open_for_writing;
  write_text(LINE_END);
  if (appends && device_) write_out();
}

void CodeStream::finish_device_write() {
  if (!failure_pending() && state_ == State::open_for_writing) write_out();
}

void CodeStream::close_stream() {
  if (!may_close()) return;
  write_out();
  release_handle();
}

}  // namespace triplet::inline v1::textio
