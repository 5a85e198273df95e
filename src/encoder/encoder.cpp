/*
 * Turns an instruction line into an operation code and two operand values, starting from what the
 * previous line left in the state. Lines of up to 16 bytes go to the one-step form; longer ones
 * are cut at spaces by three scans sharing one cursor, so the scans must run in field order.
 */
#include "encoder.h"

#include <algorithm>
#include <cstring>

#include "short_line.h"

namespace triplet::inline v1::encoder {
// The reads reach at most 16 + 6 = 22 bytes from the start, against 255 + 16 = 271 stored.
static_assert(BoundedText::CAPACITY + BoundedText::BLOCK_SLACK >= SHORT_LINE + SHORT_LINE_OVER_READ,
              "a short line's storage holds all that translate_short_line reads");

TranslatedLine translate_line_by_fields(const BoundedText& line, EncoderState& state) {
  std::int16_t cursor = 1;
  std::uint16_t code = state.operation_code;
  // An unknown mnemonic keeps the previous code with its operand additions: after "add 1 2" leaves
  // 0 + 1 + 32 = 33, "x 1 2" gives 66.
  lookup_operation(scan_field(line, cursor), code);

  std::span<const std::uint8_t> field = scan_field(line, cursor);
  if (!field.empty() && field.front() == OPERAND_MARK) {
    field = field.subspan(1);
  } else {
    code = static_cast<std::uint16_t>(code + FIRST_OPERAND_PLAIN);
  }
  const std::uint8_t operand1 = numeral_value(field);

  std::uint8_t operand2 = state.operand2;
  field = scan_field(line, cursor);
  // An empty second field keeps the earlier operand, whereas an empty first one counts as plain
  // with value 0.
  if (!field.empty()) {
    if (field.front() == OPERAND_MARK) {
      field = field.subspan(1);
    } else {
      code = static_cast<std::uint16_t>(code + SECOND_OPERAND_PLAIN);
    }
    operand2 = numeral_value(field);
  }
  state = {code, operand1, operand2};
  return {code, operand1, operand2};
}

TranslatedLine translate_line(const BoundedText& line, EncoderState& state) {
  // The short form indexes its tables by length, so nothing longer than SHORT_LINE may reach it.
  if (line.size() <= SHORT_LINE) return translate_short_line(line.data(), line.size(), state);
  return translate_line_by_fields(line, state);
}

std::span<const std::uint8_t> scan_field(const BoundedText& line, std::int16_t& cursor) {
  const std::int16_t start = cursor;
  const auto length = static_cast<std::int16_t>(line.size());
  // Past the end, the cursor alternates between -n and n + 1, both outside the line, so every
  // later scan is empty too.
  if (start < 1 || start > length) {
    cursor = static_cast<std::int16_t>(1 - start);
    return {};
  }
  const std::uint8_t* const first = line.data() + (start - 1);
  const std::uint8_t* const end = line.data() + length;
  const std::uint8_t* const byte = std::find(first, end, FIELD_SEPARATOR);
  // A separator at position p leaves the cursor at p + 1; the end of the line at -n.
  cursor = byte == end ? static_cast<std::int16_t>(-length) : static_cast<std::int16_t>(byte - line.data() + 2);
  return {first, static_cast<std::size_t>(byte - first)};
}

void lookup_operation(std::span<const std::uint8_t> field, std::uint16_t& operation_code) {
  // The first bytes, the first lowest, as the table's keys hold them.
  std::array<std::uint8_t, sizeof(std::uint64_t)> first{};
  // Zero filling lets a field shorter than eight bytes load as a whole word without reading beyond
  // it.
  if (!field.empty()) std::memcpy(first.data(), field.data(), std::min(field.size(), first.size()));
  const auto first_bytes = load_little_endian<std::uint64_t>(first.data());
  const std::uint64_t key = (first_bytes & detail::kept_bytes(field.size())) | detail::count_bits(field.size());
  operation_code = detail::base_code_or(key, operation_code);
}

// With the weights 10^place mod 256, Horner's rule in modular arithmetic gives
// the same sum as weighting every byte by its place.
std::uint8_t numeral_value(std::span<const std::uint8_t> text) {
  unsigned value = 0;
  // Unsigned wrap-around keeps the low eight bits right for any length or byte: "300" gives 44.
  for (const std::uint8_t byte : text) value = value * 10U + byte - '0';
  return static_cast<std::uint8_t>(value);
}

}  // namespace triplet::inline v1::encoder
