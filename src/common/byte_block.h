// ByteBlock: 16 bytes taken at once, asked where a given byte value stands.
// Line ends and field separators are both found this way: one SSE2 compare
// for the block where the target has it, two word-wide tests where not.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/build_options.h"
#include "common/over_read.h"

#if TRIPLET_USE_SSE2
#include <emmintrin.h>
#endif

namespace triplet::inline v1::common {

// The bytes at `bytes` as one word, the first byte lowest, on a machine of
// either byte order: every word-wide scan and table counts bytes that way.
// On a little-endian machine this is the plain load.
template <class Word>
inline Word load_little_endian(const std::uint8_t* bytes) {
  static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof(Word) == 8) {
      word = __builtin_bswap64(word);
    } else {
      word = __builtin_bswap32(word);
    }
  }
  return word;
}

// Writes `word` to `to` as load_little_endian reads it.
inline void store_little_endian(std::uint64_t word, std::uint8_t* to) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(to, &word, sizeof word);
}

// The position of the lowest set bit of `bits`, which must not be 0, as an
// index. On x86-64 one instruction (where BMI1 is missing it runs as BSF,
// which gives the same for a word that is not 0): the compiler's own form
// widens its int result once more on every use. The 32-bit form takes
// `bits` as it is and clears the result's upper half itself, so neither
// needs a widening move.
inline std::size_t lowest_set_bit(std::uint32_t bits) {
#if defined(__GNUC__) && defined(__x86_64__)
  std::uint64_t position = 0;
  __asm__("tzcnt %1, %k0" : "=r"(position) : "r"(bits) : "cc");
  return position;
#elif defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_ctz(bits));  // without the test for 0 that std::countr_zero makes
#else
  return static_cast<std::size_t>(std::countr_zero(bits));
#endif
}

class ByteBlock {
 public:
  static constexpr std::size_t SIZE = SCAN_BLOCK;
  // The alignment of the blocks any_of takes: SSE2 compares a block where it
  // lies only at a multiple of SIZE; the word-wide form loads words anywhere.
#if TRIPLET_USE_SSE2
  static constexpr std::size_t ALIGNMENT = SIZE;
#else
  static constexpr std::size_t ALIGNMENT = alignof(std::uint64_t);
#endif

  // Reads SIZE bytes from `bytes`, however many of them the caller will count.
  explicit ByteBlock(const std::uint8_t* bytes) {
#if TRIPLET_USE_SSE2
    bytes_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
#else
    low_ = load_little_endian<std::uint64_t>(bytes);
    high_ = load_little_endian<std::uint64_t>(bytes + sizeof low_);
#endif
  }

  // Writes the SIZE bytes to `to`.
  void store(std::uint8_t* to) const {
#if TRIPLET_USE_SSE2
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes_);
#else
    store_little_endian(low_, to);
    store_little_endian(high_, to + sizeof low_);
#endif
  }

  // Bit i is set when byte i equals `value`.
  [[nodiscard]] std::uint32_t positions_of(std::uint8_t value) const {
#if TRIPLET_USE_SSE2
    const __m128i equal = _mm_cmpeq_epi8(bytes_, _mm_set1_epi8(static_cast<char>(value)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(equal));
#else
    return word_positions(low_, value) | word_positions(high_, value) << 8;
#endif
  }

  // Bit i is set when byte i equals `value` or `other`.
  [[nodiscard]] std::uint32_t positions_of_either(std::uint8_t value, std::uint8_t other) const {
#if TRIPLET_USE_SSE2
    const __m128i equal = _mm_or_si128(_mm_cmpeq_epi8(bytes_, _mm_set1_epi8(static_cast<char>(value))),
                                       _mm_cmpeq_epi8(bytes_, _mm_set1_epi8(static_cast<char>(other))));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(equal));
#else
    return positions_of(value) | positions_of(other);
#endif
  }

  // Whether any of the `COUNT` blocks from `bytes` holds `value`. The
  // blocks are aligned to ALIGNMENT, so that each is compared where it lies.
  template <std::size_t COUNT>
  [[nodiscard]] static bool any_of(const std::uint8_t* bytes, std::uint8_t value) {
#if TRIPLET_USE_SSE2
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    __m128i found = _mm_setzero_si128();
    for (std::size_t block = 0; block < COUNT; ++block) {
      const __m128i bytes_here = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + block * SIZE));
      found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes_here, wanted));
    }
    return _mm_movemask_epi8(found) != 0;
#else
    std::uint32_t found = 0;
    for (std::size_t block = 0; block < COUNT; ++block) found |= ByteBlock(bytes + block * SIZE).positions_of(value);
    return found != 0;
#endif
  }

  // The first eight bytes as one word, the first byte lowest.
  [[nodiscard]] std::uint64_t first_word() const {
#if TRIPLET_USE_SSE2
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes_));
#else
    return low_;
#endif
  }

  // What positions_of does for one word; a plain form that every target has.
  static std::uint32_t word_positions(std::uint64_t word, std::uint8_t value) {
    constexpr std::uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t differs = word ^ (0x0101010101010101ULL * value);
    // A high bit for every byte that is zero, and for no other: no borrow crosses bytes.
    const std::uint64_t zero = ~(((differs & LOW_SEVEN) + LOW_SEVEN) | differs | LOW_SEVEN);
    // Gathers the eight high bits into the top byte, the first byte's lowest.
    return static_cast<std::uint32_t>(((zero >> 7) * 0x0102040810204080ULL) >> 56);
  }

 private:
#if TRIPLET_USE_SSE2
  __m128i bytes_;
#else
  std::uint64_t low_;
  std::uint64_t high_;
#endif
};

}  // namespace triplet::inline v1::common
