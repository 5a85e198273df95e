// TextStream: one source or code stream under DOS text conventions.
//
// A CR ends a line and an LF right behind it belongs to the line end; Ctrl-Z
// ends the text and is never consumed; every stream moves its bytes through a
// 128-byte buffer of its own. No operation returns a failure or stops the run:
// a failed operation leaves a failure code pending in the StreamContext that
// all streams share, and while one is pending reading and writing do nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/bounded_text.h"
#include "platform/failure_codes.h"
#include "system_calls.h"

namespace triplet::textio {

inline constexpr std::size_t STREAM_BUFFER_SIZE = 128;
inline constexpr std::size_t MAX_NAME_LENGTH = 79;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t END_MARK = 0x1A;
inline constexpr std::array<std::uint8_t, 2> LINE_END{CR, LF};

// What all streams share: the way to the platform and the pending failure.
class StreamContext {
 public:
  explicit StreamContext(Platform& platform) : calls_(platform) {}

  [[nodiscard]] std::uint16_t pending_failure() const { return pending_; }
  void leave_pending(std::uint16_t code) { pending_ = code; }
  [[nodiscard]] SystemCalls& calls() { return calls_; }

 private:
  SystemCalls calls_;
  std::uint16_t pending_ = 0;
};

class TextStream {
 public:
  enum class State : std::uint8_t { never_bound, closed, open_for_reading, open_for_writing };

  explicit TextStream(StreamContext& context) : context_(context) {}
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // An empty name means standard input for reading, standard output for
  // writing. A name longer than MAX_NAME_LENGTH is kept whole and refused at
  // the open, since a cut name would name some other file.
  void bind_name(const BoundedText& name);

  void open_for_reading();
  // Creates the file, emptying one that exists. When `keep_intact` is given
  // and this stream would empty the very regular file that `keep_intact` reads,
  // nothing is created and ACCESS_DENIED is left pending.
  void create_for_writing(const TextStream* keep_intact = nullptr);

  // The next line without its line end, cut to 255 bytes; the rest of the line
  // and its line end are consumed.
  void read_line(BoundedText& line) {
    if (!read_short_line(line)) read_line_slowly(line);
  }
  // True at the physical end or in front of Ctrl-Z; consumes nothing.
  bool at_end() {
    if (position_ < end_ && state_ == State::open_for_reading && !failure_pending()) {
      return buffer_[position_] == END_MARK;
    }
    return at_end_slowly();
  }

  void write_text(std::span<const std::uint8_t> text) {
    // Most texts are a record that fits the buffer without filling it.
    if (position_ + text.size() < STREAM_BUFFER_SIZE && state_ == State::open_for_writing && !failure_pending()) {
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

  // Writes out what the buffer holds (a stream open for writing), then
  // releases the handle unless it is a standard handle.
  void close_stream();

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] bool is_device() const { return device_; }

 private:
  void open(bool for_writing, const TextStream* keep_intact);
  [[nodiscard]] bool names_standard_stream() const { return name_length_ == 0 && !name_too_long_; }
  [[nodiscard]] HandleInfo target_for(bool for_writing) const;
  [[nodiscard]] bool same_regular_file(const TextStream& source) const;
  [[nodiscard]] bool failure_pending() const { return context_.pending_failure() != 0; }

  // Most lines are short and lie in the buffer whole, with the byte behind
  // their CR: such a line is taken in one step. False, with nothing consumed,
  // for any other.
  bool read_short_line(BoundedText& line);
  void read_line_slowly(BoundedText& line);
  bool at_end_slowly();
  void write_text_slowly(std::span<const std::uint8_t> text);
  void finish_device_write();

  // Reading: true when the buffer holds a byte again.
  bool refill();
  void fill_from_terminal();
  // Writing: false when a console break interrupted the write; the bytes it
  // did not write stay in the buffer for the close.
  bool write_out();

  StreamContext& context_;
  State state_ = State::never_bound;
  int handle_ = -1;
  bool owns_handle_ = false;
  bool device_ = false;
  bool terminal_ = false;

  std::uint8_t name_length_ = 0;
  bool name_too_long_ = false;
  std::array<char, MAX_NAME_LENGTH + 1> name_{};

  std::size_t position_ = 0;
  std::size_t end_ = 0;
  // The slack lets the line scan read whole words up to the buffer's end.
  std::array<std::uint8_t, STREAM_BUFFER_SIZE + BoundedText::WORD_SLACK> buffer_{};

  // A terminal delivers LF for Enter where the line rules want CR LF. Bytes
  // read from a terminal wait here until their expansion fits the buffer.
  std::size_t terminal_position_ = 0;
  std::size_t terminal_end_ = 0;
  std::array<std::uint8_t, STREAM_BUFFER_SIZE> terminal_bytes_{};
};

}  // namespace triplet::textio
