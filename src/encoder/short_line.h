// Translating a line of at most SHORT_LINE bytes in one step, without a loop
// over its bytes. Almost every instruction line is this short; the line loop
// calls this inline on lines still in the source buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_block.h"
#include "encoder.h"

namespace triplet::inline v1::encoder {

namespace detail {

// The mnemonics are found by a perfect hash: a field's first bytes, up to 7 of
// them, are packed with that count into one word, and a multiply spreads the
// 22 words over 32 slots without a collision. No mnemonic has 7 bytes, so a
// field of 7 or more matches nothing.
inline constexpr std::size_t KEPT_BYTES = 7;
inline constexpr std::uint64_t HASH_MULTIPLIER = 0x4c51a245e61a5711ULL;
inline constexpr int HASH_SHIFT = 59;
inline constexpr std::size_t SLOTS = 32;
inline constexpr std::uint64_t NO_KEY = ~std::uint64_t{0};  // no packed field has every bit set

// The bytes of a field's first word that go into its key, and the count packed
// above them, for a field of `length` bytes.
constexpr std::uint64_t kept_bytes(std::size_t length) {
  return (std::uint64_t{1} << (8 * std::min(length, KEPT_BYTES))) - 1;
}
constexpr std::uint64_t count_bits(std::size_t length) { return std::uint64_t{std::min(length, KEPT_BYTES)} << 56; }

constexpr std::size_t slot_of(std::uint64_t key) {
  return static_cast<std::size_t>((key * HASH_MULTIPLIER) >> HASH_SHIFT);
}

// A numeral of up to four bytes is one multiply: with byte j of the field in
// 16-bit lane j, the multiplier puts 10^(place) mod 256 in the lane that sends
// byte j to lane 3, so lane 3 sums weight * byte. Lanes 0 to 2 never pass 16
// bits (255 * 111), so nothing carries into lane 3; the bytes past the field
// meet only zero weights there, and so does a mark that the rules remove.
// The offset takes away 48 for every weighted byte.

// An operand field of `length` bytes whose first byte is a mark when `marked`.
// For an empty field `marked` says what byte stands there, which is none of
// the field's: both forms of the empty field mean the same. Counted from the
// space before the field to the one after it, so that no length is taken.
constexpr std::size_t field_form(std::size_t length, std::size_t marked) { return 2 * (length + 1) + marked; }
// The form of the field between two spaces, `marks` having bit i set where
// byte i + 1 is a mark: two instructions on x86-64, the bit test's carry
// added in as the length doubles, with no byte read again.
inline std::size_t form_between(std::size_t space_before, std::size_t space_after, std::uint32_t marks) {
  std::size_t form = space_after - space_before;
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("bt %k[before], %k[marks]\n\tadc %[form], %[form]"
          : [form] "+r"(form)
          : [marks] "r"(marks), [before] "r"(space_before)
          : "cc");
  return form;
#else
  return 2 * form + ((marks >> space_before) & 1U);
#endif
}
constexpr std::size_t form_length(std::size_t form) { return form / 2 - 1; }
constexpr std::size_t form_marked(std::size_t form) { return form % 2; }
inline constexpr std::size_t NUMERAL_FORMS = field_form(LONGEST_SHORT_FIELD, 1) + 1;
inline constexpr std::size_t FIELD_FORMS = field_form(SHORT_LINE, 1) + 1;

// Every table a short line looks in, side by side, so that one base register
// serves all the lookups of the line loop.
struct ShortLineTables {
  std::array<std::uint64_t, SHORT_LINE + 1> kept_bytes{};  // by the length of the mnemonic field
  std::array<std::uint64_t, SHORT_LINE + 1> count_bits{};
  std::array<std::uint64_t, SLOTS> slot_keys{};
  std::array<std::uint16_t, SLOTS> slot_base_codes{};
  std::array<std::uint16_t, SLOTS> slot_record_codes{};  // base code + 1, as a record holds it
  // The stand-ins for missing spaces, by the length of the line.
  std::array<std::uint32_t, SHORT_LINE + 1> stand_ins{};
  std::array<std::uint64_t, NUMERAL_FORMS> numeral_multipliers{};
  std::array<std::uint64_t, NUMERAL_FORMS> record_offsets{};
  // What each operand field adds to the operation code, by its form.
  std::array<std::uint16_t, FIELD_FORMS> first_operand_plain{};
  std::array<std::uint16_t, FIELD_FORMS> second_operand_plain{};
};

// Not constexpr: a call of it in the tables' constant evaluation stops the
// build, and says why. (No exception: the reading side builds without them.)
void two_mnemonics_share_a_slot();

constexpr void fill_slots(ShortLineTables& tables) {
  tables.slot_keys.fill(NO_KEY);
  for (const OperationEntry& entry : OPERATION_TABLE) {
    std::uint64_t bytes = 0;
    for (std::size_t index = 0; index < entry.mnemonic.size(); ++index) {
      bytes |= std::uint64_t{static_cast<std::uint8_t>(entry.mnemonic[index])} << (8 * index);
    }
    const std::uint64_t key = bytes | count_bits(entry.mnemonic.size());
    const std::size_t slot = slot_of(key);
    if (tables.slot_keys[slot] != NO_KEY) two_mnemonics_share_a_slot();  // stops the constant evaluation
    tables.slot_keys[slot] = key;
    tables.slot_base_codes[slot] = entry.base_code;
    tables.slot_record_codes[slot] = static_cast<std::uint16_t>(entry.base_code + 1);
  }
}

constexpr void fill_numeral_forms(ShortLineTables& tables) {
  for (std::size_t length = 0; length <= LONGEST_SHORT_FIELD; ++length) {
    for (const unsigned marked : {0U, 1U}) {
      const std::size_t form = field_form(length, marked);
      std::uint64_t digit_zeros = 0;
      std::uint64_t weight = 1;
      // From the last byte back to the first numeral byte, past a mark.
      for (std::size_t byte = length; byte-- > marked; weight = weight * 10 % 256) {
        tables.numeral_multipliers[form] |= weight << (16 * (3 - byte));
        digit_zeros += weight * '0';
      }
      // One less is taken away: the record holds the value + 1.
      tables.record_offsets[form] = ((digit_zeros + 255) % 256) << 48;
    }
  }
}

// An empty first operand field is plain; an empty second one adds nothing.
constexpr void fill_field_forms(ShortLineTables& tables) {
  for (std::size_t length = 0; length <= SHORT_LINE; ++length) {
    for (const unsigned marked : {0U, 1U}) {
      const bool plain = length == 0 || marked == 0;
      tables.first_operand_plain[field_form(length, marked)] = plain ? FIRST_OPERAND_PLAIN : 0;
      tables.second_operand_plain[field_form(length, marked)] = plain && length != 0 ? SECOND_OPERAND_PLAIN : 0;
    }
  }
}

// Stand-ins just past a line's end serve for the spaces it lacks, so that the
// fields beyond the end come out empty; bytes past the end never count, as the
// stand-ins come before them.
inline constexpr std::uint32_t PAST_END = (1U << (FIELDS_PAST_END + 1)) - 1;  // the stand-ins, from bit n up

constexpr ShortLineTables make_tables() {
  ShortLineTables tables{};
  for (std::size_t length = 0; length <= SHORT_LINE; ++length) {
    tables.kept_bytes[length] = kept_bytes(length);
    tables.count_bits[length] = count_bits(length);
    tables.stand_ins[length] = PAST_END << length;
  }
  fill_slots(tables);
  fill_numeral_forms(tables);
  fill_field_forms(tables);
  return tables;
}

inline constexpr ShortLineTables TABLES = make_tables();

// The slot's entry of `codes` when its mnemonic equals the field, or
// `otherwise`. `key` is the field's packed key. Both outcomes are loaded
// before the choice, so that it is made by a conditional move: a branch on
// it would go the data's way.
inline std::uint16_t code_or(const std::array<std::uint16_t, SLOTS>& codes, std::uint64_t key,
                             std::uint16_t otherwise) {
  const std::size_t slot = slot_of(key);
  const std::uint16_t code = codes[slot];
  return TABLES.slot_keys[slot] == key ? code : otherwise;
}

// The base code of the mnemonic that equals the field, or `otherwise`.
inline std::uint16_t base_code_or(std::uint64_t key, std::uint16_t otherwise) {
  return code_or(TABLES.slot_base_codes, key, otherwise);
}

// The four bytes of `four`, byte j in bits 16j to 16j + 7.
constexpr std::uint64_t in_lanes(std::uint32_t four) {
  std::uint64_t lanes = four;
  lanes = (lanes | lanes << 16) & 0x0000FFFF0000FFFFULL;
  return (lanes | lanes << 8) & 0x00FF00FF00FF00FFULL;
}

// in_lanes of the four bytes at `bytes`, in one unpack where SSE2 has it.
inline std::uint64_t bytes_in_lanes(const std::uint8_t* bytes) {
  const auto four = load_little_endian<std::uint32_t>(bytes);
#if TRIPLET_USE_SSE2
  const __m128i spread = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), _mm_setzero_si128());
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(spread));
#else
  return in_lanes(four);
#endif
}

// The operand value of the field of `form` at `field`, plus one, as a record
// holds it: numeral_value of the bytes after a mark. Four bytes are read
// however short the field.
inline std::uint8_t operand_record_value(const std::uint8_t* field, std::size_t form) {
  if (form >= NUMERAL_FORMS) [[unlikely]] {
    const std::size_t marked = form_marked(form);
    return static_cast<std::uint8_t>(numeral_value({field + marked, form_length(form) - marked}) + 1U);
  }
  const std::uint64_t lanes = bytes_in_lanes(field) * TABLES.numeral_multipliers[form];
  return static_cast<std::uint8_t>((lanes - TABLES.record_offsets[form]) >> 48);
}

// `value`, which the compiler must then have worked out in full: it cannot
// move that work behind a later choice between `value` and another, and so
// make the choice a branch.
inline std::uint8_t worked_out(std::uint8_t value) {
#if defined(__GNUC__)
  __asm__("" : "+r"(value));
#endif
  return value;
}

// Bit i set where the byte behind a space at i is a mark, for the spaces at
// `first` and `second` at least. With SSE2 one compare finds every mark in
// the block (and none past it, where a field is empty); word-wide, the two
// bytes are fewer instructions than the block's marks.
inline std::uint32_t marks_behind(const ByteBlock& block, const std::uint8_t* bytes, std::size_t first,
                                  std::size_t second) {
#if TRIPLET_USE_SSE2
  static_cast<void>(bytes);
  static_cast<void>(first);
  static_cast<void>(second);
  return block.positions_of(OPERAND_MARK) >> 1;
#else
  static_cast<void>(block);
  return static_cast<std::uint32_t>(bytes[first + 1] == OPERAND_MARK) << first |
         static_cast<std::uint32_t>(bytes[second + 1] == OPERAND_MARK) << second;
#endif
}

// The first three spaces of a short line of `length` bytes, or the stand-ins.
struct FieldEnds {
  std::size_t first;
  std::size_t second;
  std::size_t third;
};

inline FieldEnds field_ends(const ByteBlock& block, std::size_t length) {
  std::uint32_t spaces = block.positions_of(FIELD_SEPARATOR) | TABLES.stand_ins[length];
  const std::size_t first = lowest_set_bit(spaces);
  spaces &= spaces - 1;
  const std::size_t second = lowest_set_bit(spaces);
  spaces &= spaces - 1;
  return {first, second, lowest_set_bit(spaces)};
}

}  // namespace detail

// The values that carry from line to line, each plus one, as a code record
// holds them: the low byte of `operation_code`, then the two operands. The
// line loop keeps them in this form, so that a record is its three bytes.
// (The public RecordValues is what a record means: its bytes less one.)
struct StateInRecordForm {
  std::uint16_t operation_code;  // the state's code + 1, modulo 65536
  std::uint8_t operand1;
  std::uint8_t operand2;
};

constexpr StateInRecordForm in_record_form(const EncoderState& state) {
  return {static_cast<std::uint16_t>(state.operation_code + 1U), static_cast<std::uint8_t>(state.operand1 + 1U),
          static_cast<std::uint8_t>(state.operand2 + 1U)};
}

constexpr EncoderState encoder_state(const StateInRecordForm& values) {
  return {static_cast<std::uint16_t>(values.operation_code - 1U), static_cast<std::uint8_t>(values.operand1 - 1U),
          static_cast<std::uint8_t>(values.operand2 - 1U)};
}

// What translate_line does for the `length` bytes at `bytes`, `length` at
// most SHORT_LINE and `block` the ByteBlock at `bytes`, on values in record
// form. Reads up to SHORT_LINE_OVER_READ bytes past the line; what those
// bytes hold does not change the result.
inline void translate_short_line(const ByteBlock& block, const std::uint8_t* bytes, std::size_t length,
                                 StateInRecordForm& values) {
  const auto [first, second, third] = detail::field_ends(block, length);

  const std::uint64_t key = (block.first_word() & detail::TABLES.kept_bytes[first]) | detail::TABLES.count_bits[first];
  std::uint16_t code = detail::code_or(detail::TABLES.slot_record_codes, key, values.operation_code);

  // Both operand fields are worked out whether or not they are there, and
  // only what the rules keep of them is kept. A field that begins past the
  // end is empty, whatever byte stands there: its two forms mean the same.
  const std::uint32_t marks = detail::marks_behind(block, bytes, first, second);
  const std::size_t form1 = detail::form_between(first, second, marks);
  const std::uint8_t operand1 = detail::operand_record_value(bytes + first + 1, form1);
  const std::size_t form2 = detail::form_between(second, third, marks);
  // Whether the field is there goes either way from line to line: a branch
  // on it would be mispredicted half the time, so the choice is a move.
  const std::uint8_t value2 = detail::worked_out(detail::operand_record_value(bytes + second + 1, form2));
  code = static_cast<std::uint16_t>(code + detail::TABLES.first_operand_plain[form1] +
                                    detail::TABLES.second_operand_plain[form2]);

  values.operation_code = code;
  values.operand1 = operand1;
  values.operand2 = form2 >= detail::field_form(1, 0) ? value2 : values.operand2;
}

// The same on an encoder state, for one line on its own.
inline TranslatedLine translate_short_line(const std::uint8_t* bytes, std::size_t length, EncoderState& state) {
  StateInRecordForm values = in_record_form(state);
  translate_short_line(ByteBlock(bytes), bytes, length, values);
  state = encoder_state(values);
  return {state.operation_code, state.operand1, state.operand2};
}

}  // namespace triplet::inline v1::encoder
