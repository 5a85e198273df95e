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
#include "common/byte_block.h"
#include "platform/failure_codes.h"
#include "system_calls.h"

namespace triplet::textio {

inline constexpr std::size_t STREAM_BUFFER_SIZE = 128;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t END_MARK = 0x1A;
inline constexpr std::array<std::uint8_t, 2> LINE_END{CR, LF};
// The most bytes of a line cut by a source buffer's end that move to the
// buffer's front, to be joined there by the next read: a short line's.
inline constexpr std::size_t CARRIED_BYTES = SHORT_LINE;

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

// The lines that lie whole in a source stream's buffer, taken without a
// system call. Only a line of at most SHORT_LINE bytes whose CR and the byte
// behind that CR are both in the buffer is taken here; at any other the
// window stops, and the stream's own operations go on from there. A taken
// line's bytes stay put until the stream reads again, with the rest of the
// buffer and OVER_READ bytes readable behind them.
class BufferedLines {
 public:
  // The next line, without its line end, consumed with that line end. False,
  // with nothing consumed, when the next line is not of that kind.
  bool take(const std::uint8_t*& bytes, std::size_t& length) {
    const ByteBlock block(next_);
    const std::size_t line_length = lowest_set_bit(block.positions_of_either(CR, END_MARK) | 1U << SHORT_LINE);
    // The first stop must be a CR, and there must be a byte behind it.
    const std::uint8_t* const behind = next_ + line_length + 1;
    if (behind >= end_ || behind[-1] != CR) return false;
    bytes = next_;
    length = line_length;
    next_ = behind;
    if (*behind == LF) [[likely]] ++next_;  // a file's lines mostly end alike
    return true;
  }

 private:
  friend class TextStream;
  BufferedLines(const std::uint8_t* next, const std::uint8_t* end) : next_(next), end_(end) {}

  const std::uint8_t* next_;
  const std::uint8_t* end_;
};

// The room left in a code stream's buffer before it fills, written into
// without a system call. A file stream only: a device passes on every write.
class BufferRoom {
 public:
  // How many texts of `size` bytes go in and leave the buffer short of full,
  // since a full buffer is written out at once.
  [[nodiscard]] std::size_t texts_that_fit(std::size_t size) const {
    const auto room = static_cast<std::size_t>(limit_ - next_);
    return room == 0 ? 0 : (room - 1) / size;
  }
  void put(std::span<const std::uint8_t> bytes) {
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
  }

 private:
  friend class TextStream;
  BufferRoom(std::uint8_t* next, std::uint8_t* limit) : next_(next), limit_(limit) {}

  std::uint8_t* next_;
  std::uint8_t* limit_;
};

class TextStream {
 public:
  enum class State : std::uint8_t { never_bound, closed, open_for_reading, open_for_writing };
  // What the read for a cut line left: the line goes on from the buffer's
  // front, or, the read having brought nothing, the line is read whole.
  enum class CutLine : std::uint8_t { joined, read_whole };

  explicit TextStream(StreamContext& context) : context_(context) {}
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // An empty name means standard input for reading, standard output for
  // writing. The name, zero-terminated, is not copied: it must outlive the
  // binding, and it goes to the platform whole, whatever its length.
  void bind_name(const char* name);

  void open_for_reading();
  // Creates the file, emptying one that exists.
  void create_for_writing();

  // What the bound name reaches now, before it is opened: the named file, or
  // the standard stream an empty name stands for.
  [[nodiscard]] HandleInfo target(bool for_writing) const;
  // What the open handle is, as the open found it.
  [[nodiscard]] const HandleInfo& opened() const { return opened_; }

  // The next line without its line end, cut to 255 bytes; the rest of the line
  // and its line end are consumed.
  void read_line(BoundedText& line) {
    if (!FAST_PATH || !read_short_line(line)) read_line_slowly(line);
  }
  // True when the buffer holds a byte of text, so that at_end is false
  // without a system call.
  [[nodiscard]] bool text_waits_in_buffer() const {
    return position_ < end_ && buffer_[position_] != END_MARK && state_ == State::open_for_reading &&
           !failure_pending();
  }
  // True when the buffer's end cuts the next line after at most
  // CARRIED_BYTES of it, so that the line may be short.
  [[nodiscard]] bool holds_cut_line() const;
  // For such a line: makes the read that read_line would make next, keeping
  // the line's first bytes in front of what the read brings. `joined` when
  // the read brought bytes: the line goes on from the buffer's front, usually
  // whole there. `read_whole` when it brought none: `line` then holds the
  // line, read the way read_line reads it, every read made.
  CutLine complete_cut_line(BoundedText& line);
  // The whole lines in the buffer, to be handed back to consume(). None while
  // a failure is pending or the stream is not open for reading.
  [[nodiscard]] BufferedLines buffered_lines() {
    const std::uint8_t* const next = buffer_.data() + position_;
    const bool readable = state_ == State::open_for_reading && !failure_pending();
    return {next, readable ? buffer_.data() + end_ : next};
  }
  void consume(const BufferedLines& lines) { position_ = static_cast<std::size_t>(lines.next_ - buffer_.data()); }
  // True at the physical end or in front of Ctrl-Z; consumes nothing.
  bool at_end() {
    if (position_ < end_ && state_ == State::open_for_reading && !failure_pending()) {
      return buffer_[position_] == END_MARK;
    }
    return at_end_slowly();
  }

  void write_text(std::span<const std::uint8_t> text) {
    // Most texts are a record that fits the buffer without filling it.
    if (FAST_PATH && position_ + text.size() < STREAM_BUFFER_SIZE && state_ == State::open_for_writing &&
        !failure_pending()) {
      std::memcpy(buffer_.data() + position_, text.data(), text.size());
      position_ += text.size();
      return;
    }
    write_text_slowly(text);
  }
  void write_text(const BoundedText& text) { write_text(text.bytes()); }
  void write_line_end();
  // The room in the buffer, to be handed back to commit(). None while a
  // failure is pending, for a device, or when not open for writing.
  [[nodiscard]] BufferRoom buffer_room() {
    std::uint8_t* const next = buffer_.data() + position_;
    const bool writable = state_ == State::open_for_writing && !device_ && !failure_pending();
    return {next, writable ? buffer_.data() + STREAM_BUFFER_SIZE : next};
  }
  void commit(const BufferRoom& room) { position_ = static_cast<std::size_t>(room.next_ - buffer_.data()); }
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
  void open(bool for_writing);
  [[nodiscard]] bool names_standard_stream() const { return name_[0] == '\0'; }
  [[nodiscard]] bool failure_pending() const { return context_.pending_failure() != 0; }

  // Most lines are short and lie in the buffer whole, with the byte behind
  // their CR: such a line is taken in one step. False, with nothing consumed,
  // for any other.
  bool read_short_line(BoundedText& line) {
    BufferedLines lines = buffered_lines();
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (!lines.take(bytes, length)) return false;
    line.clear();
    std::memcpy(line.end_for_copy(), bytes, SHORT_LINE);
    line.grow(length);
    consume(lines);
    return true;
  }
  void read_line_slowly(BoundedText& line);
  // Collects the line from the buffer, reading as it empties.
  void collect_line(BoundedText& line);
  // The rest of a line once its bytes are collected: what passes 255 bytes up
  // to its CR or Ctrl-Z (when `at_stop` is false), then the CR and an LF.
  void finish_line(bool at_stop);
  bool at_end_slowly();
  void write_text_slowly(std::span<const std::uint8_t> text);
  void finish_device_write();

  // Reading, behind the first `kept` bytes of the buffer: true when the read
  // brought a byte.
  bool refill(std::size_t kept = 0);
  void fill_from_terminal();
  // Writing: false when a further break gave up on a write that waited; the
  // stream then writes nothing more, and the close only releases the handle.
  bool write_out();

  StreamContext& context_;
  State state_ = State::never_bound;
  int handle_ = -1;
  bool owns_handle_ = false;
  bool device_ = false;
  bool terminal_ = false;
  // A terminal read that brought nothing: the source ends there, even in the
  // middle of a line, and no read is made again.
  bool terminal_ended_ = false;
  bool abandoned_ = false;
  HandleInfo opened_{};

  const char* name_ = "";

  std::size_t position_ = 0;
  std::size_t end_ = 0;
  std::array<std::uint8_t, CARRIED_BYTES + STREAM_BUFFER_SIZE + OVER_READ> buffer_{};

  // A terminal delivers LF for Enter where the line rules want CR LF. Bytes
  // read from a terminal wait here until their expansion fits the buffer.
  std::size_t terminal_position_ = 0;
  std::size_t terminal_end_ = 0;
  std::array<std::uint8_t, STREAM_BUFFER_SIZE> terminal_bytes_{};
};

}  // namespace triplet::textio
