// BufferRoom: the room left in a code buffer, the view of it that the fast
// stage puts its records through. Both code sinks, the stream over a handle
// and the one over memory, hand out this view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace triplet::inline v1::textio {

// The room left in a code buffer, written into without a system call. A
// file stream's or memory's only: a device passes on every write.
class BufferRoom {
 public:
  // A room that may take bytes, from `next` to the buffer's end `full_at`
  // (the code sink gives it its bounds)...
  BufferRoom(std::uint8_t* next, std::uint8_t* full_at) : full_at_(full_at), to_full_(next - full_at) {}
  // ... and one that may take none.
  explicit BufferRoom(std::uint8_t* next) : full_at_(next), to_full_(0) {}

  // The most bytes one fills_with() takes.
  static constexpr std::size_t LONGEST_PUT = 3;

  // False for a device, while a failure is pending, or when not open for
  // writing: nothing may be put then. (A buffer never stays full: a full
  // one goes out at once, so a room from buffer_room() has space.)
  [[nodiscard]] bool writable() const { return to_full_ < 0; }

  // Puts `bytes` in the room, the last of them perhaps past the buffer's end,
  // and says whether that filled the buffer. A full buffer is written at
  // once, before anything more is put: write_out_full.
  bool fills_with(const std::array<std::uint8_t, LONGEST_PUT>& bytes) {
    std::memcpy(full_at_ + to_full_, bytes.data(), bytes.size());
    to_full_ += static_cast<std::ptrdiff_t>(bytes.size());
    return to_full_ >= 0;  // the add's own sign: no compare
  }

  // Where the next byte goes.
  [[nodiscard]] std::uint8_t* next() const { return full_at_ + to_full_; }
  // Once fills_with() has said full: how many bytes went past the buffer's end.
  [[nodiscard]] std::size_t past_end() const { return static_cast<std::size_t>(to_full_); }
  // Once the full buffer has gone out: the room from `position` of a buffer
  // of `size` bytes, the same buffer, so that its end stays where it was.
  void start_over(std::size_t position, std::size_t size) {
    to_full_ = static_cast<std::ptrdiff_t>(position) - static_cast<std::ptrdiff_t>(size);
  }

 private:
  std::uint8_t* full_at_;
  std::ptrdiff_t to_full_;  // where the next byte goes, from full_at_: below 0 while there is room
};

}  // namespace triplet::inline v1::textio
