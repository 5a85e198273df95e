#include "encoder.h"

#include <bit>
#include <cstring>

namespace triplet::encoder {
namespace {

static_assert(std::endian::native == std::endian::little, "words are read with the first byte lowest");

constexpr std::size_t WORD = sizeof(std::uint64_t);

// The `count` (at most 8) bytes at `bytes` as one word, the first byte lowest
// and zeros above the last. Reads no byte outside the `count`: two loads that
// may overlap cover any count.
std::uint64_t load_word(const std::uint8_t* bytes, std::size_t count) {
  if (count >= WORD) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, WORD);
    return word;
  }
  if (count >= 4) {
    std::uint32_t low = 0, high = 0;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + count - 4, 4);
    return low | std::uint64_t{high} << (8 * (count - 4));
  }
  if (count >= 2) {
    std::uint16_t low = 0, high = 0;
    std::memcpy(&low, bytes, 2);
    std::memcpy(&high, bytes + count - 2, 2);
    return low | std::uint64_t{high} << (8 * (count - 2));
  }
  return count == 1 ? bytes[0] : 0;
}

// The mnemonics are found by a perfect hash: a field of 2 to 6 bytes is packed
// with its length into one word, and a multiply spreads the 22 words over 32
// slots without a collision.
constexpr std::size_t SHORTEST_MNEMONIC = 2;
constexpr std::size_t LONGEST_MNEMONIC = 6;
constexpr std::uint64_t HASH_MULTIPLIER = 0x4c51a245e61a5711ULL;
constexpr int HASH_SHIFT = 59;
constexpr std::uint64_t NO_MNEMONIC = ~std::uint64_t{0};  // no packed field has every bit set

struct Slot {
  std::uint64_t key = NO_MNEMONIC;
  std::uint16_t base_code = 0;
};

// `bytes` holds the field's bytes, the first lowest, zeros above them.
constexpr std::uint64_t mnemonic_key(std::uint64_t bytes, std::size_t length) {
  return bytes | static_cast<std::uint64_t>(length) << 56;
}

constexpr std::size_t slot_of(std::uint64_t key) { return static_cast<std::size_t>((key * HASH_MULTIPLIER) >> HASH_SHIFT); }

constexpr std::array<Slot, 32> make_slots() {
  std::array<Slot, 32> slots{};
  for (const OperationEntry& entry : OPERATION_TABLE) {
    std::uint64_t bytes = 0;
    for (std::size_t index = 0; index < entry.mnemonic.size(); ++index) {
      bytes |= std::uint64_t{static_cast<std::uint8_t>(entry.mnemonic[index])} << (8 * index);
    }
    const std::uint64_t key = mnemonic_key(bytes, entry.mnemonic.size());
    Slot& slot = slots[slot_of(key)];
    if (slot.key != NO_MNEMONIC) throw "two mnemonics share a slot";  // stops the constant evaluation
    slot = {key, entry.base_code};
  }
  return slots;
}

constexpr std::array<Slot, 32> SLOTS = make_slots();

const std::uint8_t* skip_to_separator(const std::uint8_t* byte, const std::uint8_t* end) {
  while (byte != end && *byte != FIELD_SEPARATOR) ++byte;
  return byte;
}

// One byte of a numeral. With the weights 10^place mod 256, Horner's rule in
// modular arithmetic gives the same sum as weighting every byte by its place.
constexpr unsigned numeral_step(unsigned value, std::uint8_t byte) { return value * 10U + byte - '0'; }

// lookup_operation for a field whose first bytes are already in a word.
void lookup_packed(std::uint64_t first_bytes, std::size_t length, std::uint16_t& operation_code) {
  if (length < SHORTEST_MNEMONIC || length > LONGEST_MNEMONIC) return;
  const std::uint64_t low_bytes = (std::uint64_t{1} << (8 * length)) - 1;
  const std::uint64_t key = mnemonic_key(first_bytes & low_bytes, length);
  const Slot& slot = SLOTS[slot_of(key)];
  if (slot.key == key) operation_code = slot.base_code;
}

}  // namespace

std::span<const std::uint8_t> scan_field(const BoundedText& line, std::int16_t& cursor) {
  const std::int16_t start = cursor;
  const auto length = static_cast<std::int16_t>(line.size());
  if (start < 1 || start > length) {
    cursor = static_cast<std::int16_t>(1 - start);
    return {};
  }
  const std::uint8_t* const first = line.data() + (start - 1);
  const std::uint8_t* const end = line.data() + length;
  const std::uint8_t* const byte = skip_to_separator(first, end);
  // A separator at position p leaves the cursor at p + 1; the end of the line at -n.
  cursor = byte == end ? static_cast<std::int16_t>(-length) : static_cast<std::int16_t>(byte - line.data() + 2);
  return {first, static_cast<std::size_t>(byte - first)};
}

void lookup_operation(std::span<const std::uint8_t> field, std::uint16_t& operation_code) {
  lookup_packed(load_word(field.data(), std::min(field.size(), WORD)), field.size(), operation_code);
}

std::uint8_t place_weight(std::uint8_t place) {
  std::uint8_t weight = 1;
  for (std::uint8_t step = 0; step < place && weight != 0; ++step) {
    weight = static_cast<std::uint8_t>(weight * 10U);
  }
  return weight;
}

std::uint8_t numeral_value(std::span<const std::uint8_t> text) {
  unsigned value = 0;
  for (const std::uint8_t byte : text) value = numeral_step(value, byte);
  return static_cast<std::uint8_t>(value);
}

namespace {

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Reads a numeral from `byte` up to the next space or `end`.
std::uint8_t scan_numeral(const std::uint8_t*& byte, const std::uint8_t* end) {
  unsigned value = 0;
  for (; byte != end && *byte != FIELD_SEPARATOR; ++byte) value = numeral_step(value, *byte);
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// The three scans of a line, done in one pass: each field is read as it is
// found, and the cursor follows from where the pass stopped. The values are
// worked on in locals and stored once, at the end.
TranslatedLine translate_line(const BoundedText& line, EncoderState& state) {
  const std::uint8_t* const begin = line.data();
  const std::uint8_t* const end = begin + line.size();
  const auto length = static_cast<std::int16_t>(line.size());
  std::uint16_t operation_code = state.operation_code;
  std::uint8_t operand1 = 0;
  std::uint8_t operand2 = state.operand2;
  std::int16_t cursor = 0;

  // The mnemonic field: its first eight bytes at once, one word that gives
  // both where the field ends and, for a short field, its lookup key.
  const std::size_t in_word = std::min(line.size(), WORD);
  const std::uint64_t word = load_word(begin, in_word);
  const std::uint64_t differs = word ^ (EVERY_BYTE * FIELD_SEPARATOR);
  const std::uint64_t separators = (differs - EVERY_BYTE) & ~differs & HIGH_BITS;  // exact for the lowest
  const std::uint8_t* byte = separators != 0 ? begin + std::countr_zero(separators) / 8
                                             : skip_to_separator(begin + in_word, end);
  lookup_packed(word, static_cast<std::size_t>(byte - begin), operation_code);

  // A scan that reaches the end of the line leaves the cursor at -n, and the
  // scans after it alternate between n + 1 and -n.
  if (byte == end) {
    operation_code = static_cast<std::uint16_t>(operation_code + FIRST_OPERAND_PLAIN);
    cursor = static_cast<std::int16_t>(-length);
  } else {
    ++byte;  // the first separator
    if (byte != end && *byte == OPERAND_MARK) {
      ++byte;
    } else {
      operation_code = static_cast<std::uint16_t>(operation_code + FIRST_OPERAND_PLAIN);
    }
    operand1 = scan_numeral(byte, end);
    if (byte == end) {
      cursor = static_cast<std::int16_t>(length + 1);
    } else {
      ++byte;  // the second separator
      if (byte != end && *byte != FIELD_SEPARATOR) {
        if (*byte == OPERAND_MARK) {
          ++byte;
        } else {
          operation_code = static_cast<std::uint16_t>(operation_code + SECOND_OPERAND_PLAIN);
        }
        operand2 = scan_numeral(byte, end);
      }
      // A third separator is used up and the cursor stands behind it; otherwise -n.
      cursor = byte == end ? static_cast<std::int16_t>(-length) : static_cast<std::int16_t>(byte - begin + 2);
    }
  }
  state = {cursor, operation_code, operand1, operand2};
  return {operation_code, operand1, operand2};
}

}  // namespace triplet::encoder
