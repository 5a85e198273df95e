// ByteSourceLines: a caller's ByteSource, or bytes in memory, read as a run
// reads its source, line by line out of a 128-byte buffer (LineBuffer), each
// read made only when a byte is wanted, and a terminal read as a terminal.
// It counts the bytes read, so that a reader of lines can tell where each
// line stands, and keeps the source's cause of a failed read. It holds no
// pointer into itself: a copy reads on from where the original stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "line_buffer.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::textio {

class ByteSourceLines final : public LineBuffer<ByteSourceLines> {
 public:
  explicit ByteSourceLines(ByteSource& source) : source_(&source) { start_reading(source.terminal()); }
  explicit ByteSourceLines(std::span<const std::uint8_t> bytes) : memory_(bytes) { start_reading(false); }

  // How many bytes the source gave in all, and whether a read of it failed,
  // with the source's cause.
  [[nodiscard]] std::uint64_t bytes_read() const { return read_; }
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] int error() const { return error_; }

 private:
  friend class LineBuffer<ByteSourceLines>;

  CallOutcome read_input(std::uint8_t* into, std::size_t count) {
    const std::span<std::uint8_t> room(into, count);
    const std::ptrdiff_t got = source_ != nullptr ? source_->read(room) : memory_.read(room);
    // A source that says it gave more than it was asked for has failed too.
    if (got < 0 || static_cast<std::size_t>(got) > count) {
      failed_ = true;
      error_ = got < 0 ? source_->error() : 0;
      return {.failure = READ_FAULT};
    }
    read_ += static_cast<std::uint64_t>(got);
    return {.value = static_cast<long>(got)};
  }
  [[nodiscard]] bool input_readable() const { return !failed_; }
  [[nodiscard]] bool input_failed() const { return failed_; }
  [[nodiscard]] bool may_read() const { return !failed_; }

  ByteSource* source_ = nullptr;  // none for bytes in memory
  MemorySource memory_{ByteView{}};
  std::uint64_t read_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace triplet::inline v1::textio
