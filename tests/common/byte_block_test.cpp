#include "common/byte_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

namespace triplet::common {
namespace {

std::uint32_t plain_positions(const std::array<std::uint8_t, ByteBlock::SIZE>& bytes, std::uint8_t value) {
  std::uint32_t bits = 0;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (bytes[index] == value) bits |= 1U << index;
  }
  return bits;
}

// The block's answers, and the word-wide form that targets without SSE2 use,
// against a byte-by-byte look. Values next to the one sought (a borrow or a
// carry between bytes would show there) and the high bit are what matter.
TEST(ByteBlock, FindsEveryByteOfAValueAndNoOther) {
  std::mt19937 random(5);
  const std::array<std::uint8_t, 6> values{0x00, 0x0D, 0x1A, 0x20, 0x80, 0xFF};
  for (int round = 0; round < 2000; ++round) {
    std::array<std::uint8_t, ByteBlock::SIZE> bytes{};
    const std::uint8_t value = values[random() % values.size()];
    for (std::uint8_t& byte : bytes) {
      const auto near = static_cast<std::uint8_t>(value + static_cast<int>(random() % 5) - 2);
      byte = random() % 2 == 0 ? near : static_cast<std::uint8_t>(random());
    }
    const std::uint8_t other = values[random() % values.size()];
    const ByteBlock block(bytes.data());
    const std::uint32_t want = plain_positions(bytes, value);
    EXPECT_EQ(block.positions_of(value), want);
    EXPECT_EQ(block.positions_of_either(value, other), want | plain_positions(bytes, other));
    // The words built by hand, the first byte lowest: what the loads must
    // give on a machine of either byte order.
    std::uint64_t low = 0, high = 0;
    for (std::size_t index = 0; index < 8; ++index) {
      low |= std::uint64_t{bytes[index]} << (8 * index);
      high |= std::uint64_t{bytes[8 + index]} << (8 * index);
    }
    EXPECT_EQ(load_little_endian<std::uint64_t>(bytes.data()), low);
    std::array<std::uint8_t, ByteBlock::SIZE> stored{};
    block.store(stored.data());
    EXPECT_EQ(stored, bytes);
    EXPECT_EQ(ByteBlock::word_positions(low, value) | ByteBlock::word_positions(high, value) << 8, want);
    EXPECT_EQ(block.first_word(), low);
  }
}

// any_of finds the value in any byte of its blocks, and looks at no byte
// past them.
TEST(ByteBlock, AnyOfLooksAtEveryByteOfItsBlocksAndNoFurther) {
  constexpr std::size_t BLOCKS = 3;
  alignas(ByteBlock::ALIGNMENT) std::array<std::uint8_t, (BLOCKS + 1) * ByteBlock::SIZE> bytes{};
  bytes.fill(0x1B);
  EXPECT_FALSE(ByteBlock::any_of<BLOCKS>(bytes.data(), 0x1A));
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    bytes[at] = 0x1A;
    EXPECT_EQ(ByteBlock::any_of<BLOCKS>(bytes.data(), 0x1A), at < BLOCKS * ByteBlock::SIZE) << at;
    bytes[at] = 0x19;
  }
}

TEST(ByteBlock, StoresItsBytesWhereTheyOverlapTheirSource) {
  std::array<std::uint8_t, 2 * ByteBlock::SIZE> bytes{};
  for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<std::uint8_t>(index);
  ByteBlock(bytes.data() + 5).store(bytes.data());
  for (std::size_t index = 0; index < ByteBlock::SIZE; ++index) EXPECT_EQ(bytes[index], index + 5) << index;
  EXPECT_EQ(bytes[ByteBlock::SIZE], ByteBlock::SIZE);
}

TEST(ByteBlock, LowestSetBit) {
  for (unsigned bit = 0; bit < 32; ++bit) {
    EXPECT_EQ(lowest_set_bit(1U << bit), bit);
    EXPECT_EQ(lowest_set_bit(~0U << bit), bit);
  }
}

}  // namespace
}  // namespace triplet::common
