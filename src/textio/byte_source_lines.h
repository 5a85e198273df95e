// ByteSourceLines: a caller's ByteSource, or bytes in memory, read as a run
// reads its source, line by line out of a 128-byte buffer (LineBuffer), each
// read made only when a byte is wanted, and a terminal read as a terminal.
// It reads through the state a SourceLines holds (its buffer, its source, the
// bytes read and a failed read's cause), which it is made over for each call:
// that state holds no pointer into itself, so a copy reads on from where the
// original stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "line_buffer.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::textio {

class ByteSourceLines final : public LineBuffer<ByteSourceLines> {
 public:
  explicit ByteSourceLines(detail::SourceLinesState& state) : state_(state) {}

  // Readies a state for reading `source`, or the bytes in memory.
  static void start(detail::SourceLinesState& state, ByteSource& source) {
    state.source = &source;
    ByteSourceLines(state).start_reading(source.terminal());
  }
  static void start(detail::SourceLinesState& state, std::span<const std::uint8_t> bytes) {
    state.memory = MemorySource(bytes);
    ByteSourceLines(state).start_reading(false);
  }

 private:
  friend class LineBuffer<ByteSourceLines>;

  detail::LineBufferData& line_buffer_data() { return state_.buffer; }
  [[nodiscard]] const detail::LineBufferData& line_buffer_data() const { return state_.buffer; }

  CallOutcome read_input(std::uint8_t* into, std::size_t count) {
    const std::span<std::uint8_t> room(into, count);
    const std::ptrdiff_t got = state_.source != nullptr ? state_.source->read(room) : state_.memory.read(room);
    // A source that says it gave more than it was asked for has failed too.
    if (got < 0 || static_cast<std::size_t>(got) > count) {
      state_.failed = true;
      state_.error = got < 0 ? state_.source->error() : 0;
      return {.failure = READ_FAULT};
    }
    state_.read += static_cast<std::uint64_t>(got);
    return {.value = static_cast<long>(got)};
  }
  [[nodiscard]] bool input_readable() const { return !state_.failed; }
  [[nodiscard]] bool input_failed() const { return state_.failed; }
  [[nodiscard]] bool may_read() const { return !state_.failed; }

  detail::SourceLinesState& state_;
};

}  // namespace triplet::inline v1::textio
