// SourceStream: the source named on the command line, or standard input,
// delivered line by line out of a 128-byte buffer (LineBuffer) that reads
// of its handle refill.
#pragma once

#include "line_buffer.h"
#include "text_stream.h"

namespace triplet::inline v1::textio {

// The stream's buffer of lines, held in front of the rest of it.
struct LineBufferHolder {
  detail::LineBufferData line_buffer_;
};

class SourceStream final : private LineBufferHolder, public LineBuffer<SourceStream>, public TextStream {
 public:
  explicit SourceStream(StreamContext& context) : TextStream(context) {}
  SourceStream(const SourceStream&) = delete;
  SourceStream& operator=(const SourceStream&) = delete;

  // An empty name opens standard input.
  void open_for_reading();
  // What the bound name reaches now, before it is opened.
  [[nodiscard]] HandleInfo target() const { return TextStream::target(false); }

  // Releases the handle unless it is standard input.
  void close_stream();

 private:
  friend class LineBuffer<SourceStream>;

  detail::LineBufferData& line_buffer_data() { return line_buffer_; }
  [[nodiscard]] const detail::LineBufferData& line_buffer_data() const { return line_buffer_; }

  CallOutcome read_input(std::uint8_t* into, std::size_t count) {
    const CallOutcome got = context_->calls().read(handle_, into, count);
    if (got.failure != 0) context_->leave_pending(got.failure);
    return got;
  }
  [[nodiscard]] bool input_readable() const { return state_ == State::open_for_reading && !failure_pending(); }
  [[nodiscard]] bool input_failed() const { return failure_pending(); }
  bool may_read() {
    if (failure_pending()) return false;
    if (state_ == State::open_for_reading) return true;
    context_->leave_pending(NOT_OPEN_FOR_READING);
    return false;
  }
};

}  // namespace triplet::inline v1::textio
