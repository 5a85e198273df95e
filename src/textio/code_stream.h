// CodeStream: the code file, written text by text. A file receives whole
// 128-byte buffers and the rest at the close; a character device receives
// every text that ends with a line end or a finished write at once. Room in
// the buffer can also be written into directly (BufferRoom).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "buffer_room.h"
#include "common/bounded_text.h"
#include "text_stream.h"

namespace triplet::inline v1::textio {

class CodeStream final : public TextStream {
 public:
  explicit CodeStream(StreamContext& context) : TextStream(context) {}
  CodeStream(const CodeStream&) = delete;

  // Creates the file, emptying one that exists; an empty name takes standard
  // output. Whether it is a device is decided here, for as long as it is open.
  void create_for_writing();
  // What the bound name reaches now, before it is created.
  [[nodiscard]] HandleInfo target() const { return TextStream::target(true); }

  void write_text(std::span<const std::uint8_t> text) {
    // Most texts are a record that fits the buffer without filling it.
    if (position_ + text.size() < STREAM_BUFFER_SIZE && state_ == State::open_for_writing &&
        !failure_pending()) {
      std::memcpy(buffer_.data() + position_, text.data(), text.size());
      position_ += text.size();
      return;
    }
    write_text_slowly(text);
  }
  void write_text(const BoundedText& text) { write_text(text.bytes()); }
  void write_line_end();
  // Ends one write operation: a device stream passes its bytes on now.
  void finish_write() {
    if (device_) finish_device_write();
  }

  // The room in the buffer, to be handed back to commit(). It ends where the
  // buffer does, in every room of the stream's; where nothing may be put
  // (a device, a failure that waits, a stream not open for writing), it
  // has no space.
  [[nodiscard]] BufferRoom buffer_room() {
    const bool writable = state_ == State::open_for_writing && !device_ && !failure_pending();
    std::uint8_t* const full_at = buffer_.data() + STREAM_BUFFER_SIZE;
    return {writable ? buffer_.data() + position_ : full_at, full_at};
  }
  void commit(const BufferRoom& room) { position_ = static_cast<std::size_t>(room.next() - buffer_.data()); }
  // For a room that fills_with() found full: writes the full buffer out, as
  // write_text would have, and returns the room behind the bytes that ran
  // past its end, which now begin the buffer. Nothing may be put there
  // before the check that follows a write has found nothing waiting.
  [[nodiscard]] BufferRoom write_out_full(BufferRoom room) {
    room.start_over(write_out_full_buffer(room.past_end()), STREAM_BUFFER_SIZE);
    return room;
  }

  // Writes out what the buffer holds, then releases the handle unless it is
  // standard output.
  void close_stream();

  [[nodiscard]] bool is_device() const { return device_; }

 private:
  void write_text_slowly(std::span<const std::uint8_t> text);
  // write_out_full's write: where the room starts after it.
  std::size_t write_out_full_buffer(std::size_t past_end);
  void finish_device_write();
  // False when a further break gave up on a write that waited; the stream
  // then writes nothing more, and the close only releases the handle.
  bool write_out();

  bool device_ = false;
  bool abandoned_ = false;
  std::size_t position_ = 0;  // the bytes collected
  // With room for a fills_with() that runs past the end.
  std::array<std::uint8_t, STREAM_BUFFER_SIZE + BufferRoom::LONGEST_PUT - 1> buffer_{};
};

}  // namespace triplet::inline v1::textio
