// BoundedText: a byte string of 0 to 255 bytes that lives inside its owner.
// Source lines, operand fields and texts written to a stream are all of this
// kind; nothing about them is ever allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "common/over_read.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::common {

class BoundedText {
 public:
  static constexpr std::size_t CAPACITY = ::triplet::LONGEST_LINE;
  // Room behind the last byte, so that a reader may copy whole blocks into
  // the text and count only the bytes that belong to it, and a scan may read
  // a block from anywhere in it.
  static constexpr std::size_t BLOCK_SLACK = SCAN_BLOCK;

  BoundedText() : bytes_{} {}
  // `bytes`, cut to CAPACITY, and the block behind them zeroed. A scan reads
  // no further than that block, so the rest of the buffer is left unwritten:
  // a reader of lines makes one of these for every line it translates.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the rest is never read
  explicit BoundedText(std::span<const std::uint8_t> bytes) {
    const std::size_t taken = bytes.size() < CAPACITY ? bytes.size() : CAPACITY;
    if (taken != 0) std::memcpy(bytes_.data(), bytes.data(), taken);
    std::memset(bytes_.data() + taken, 0, BLOCK_SLACK);
    length_ = static_cast<std::uint8_t>(taken);
  }
  explicit BoundedText(std::string_view text)
      : BoundedText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {}

  [[nodiscard]] std::size_t size() const { return length_; }
  [[nodiscard]] bool empty() const { return length_ == 0; }
  [[nodiscard]] bool full() const { return length_ == CAPACITY; }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
  [[nodiscard]] std::uint8_t operator[](std::size_t index) const { return bytes_[index]; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {bytes_.data(), length_}; }

  void clear() { length_ = 0; }

  // Where the next byte goes; BLOCK_SLACK bytes past the capacity may be written.
  [[nodiscard]] std::uint8_t* end_for_copy() { return bytes_.data() + length_; }
  // Counts `count` more bytes, already copied to end_for_copy(), as the text's own.
  void grow(std::size_t count) { length_ = static_cast<std::uint8_t>(length_ + count); }

  // Appends as much of `more` as fits; the rest is cut.
  void append(std::span<const std::uint8_t> more) {
    const std::size_t taken = more.size() < CAPACITY - length_ ? more.size() : CAPACITY - length_;
    if (taken != 0) std::memcpy(bytes_.data() + length_, more.data(), taken);
    length_ = static_cast<std::uint8_t>(length_ + taken);
  }

  void assign(std::span<const std::uint8_t> bytes) {
    clear();
    append(bytes);
  }

  friend bool operator==(const BoundedText& a, const BoundedText& b) {
    return a.length_ == b.length_ && std::memcmp(a.bytes_.data(), b.bytes_.data(), a.length_) == 0;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<std::uint8_t, CAPACITY + BLOCK_SLACK> bytes_;  // zeroed by the default constructor
};

}  // namespace triplet::inline v1::common
