#include "encoder.h"

#include <cstring>

namespace triplet::encoder {

std::span<const std::uint8_t> scan_field(const BoundedText& line, std::int16_t& cursor) {
  const auto length = static_cast<std::int16_t>(line.size());
  const std::int16_t start = cursor;
  if (start < 1 || start > length) {
    cursor = static_cast<std::int16_t>(1 - start);
    return {};
  }
  const auto offset = static_cast<std::size_t>(start - 1);
  const std::uint8_t* first = line.data() + offset;
  const std::size_t remaining = line.size() - offset;
  const void* separator = std::memchr(first, FIELD_SEPARATOR, remaining);
  if (separator == nullptr) {
    cursor = static_cast<std::int16_t>(-length);
    return {first, remaining};
  }
  const auto taken = static_cast<std::size_t>(static_cast<const std::uint8_t*>(separator) - first);
  // The separator at position p leaves the cursor at -p, turned into p + 1.
  cursor = static_cast<std::int16_t>(start + static_cast<std::int16_t>(taken) + 1);
  return {first, taken};
}

void lookup_operation(std::span<const std::uint8_t> field, std::uint16_t& operation_code) {
  for (const OperationEntry& entry : OPERATION_TABLE) {
    if (entry.mnemonic.size() == field.size() &&
        std::memcmp(entry.mnemonic.data(), field.data(), field.size()) == 0) {
      operation_code = entry.base_code;
      return;  // the mnemonics differ, so no later entry can match too
    }
  }
}

std::uint8_t place_weight(std::uint8_t place) {
  std::uint8_t weight = 1;
  for (std::uint8_t step = 0; step < place && weight != 0; ++step) {
    weight = static_cast<std::uint8_t>(weight * 10U);
  }
  return weight;
}

std::uint8_t numeral_value(std::span<const std::uint8_t> text) {
  // With the weights 10^place mod 256, Horner's rule in 8-bit arithmetic gives
  // the same sum as weighting every byte by its place.
  unsigned value = 0;
  for (const std::uint8_t byte : text) value = value * 10U + byte - '0';
  return static_cast<std::uint8_t>(value);
}

namespace {

bool is_marked(std::span<const std::uint8_t> field) {
  return !field.empty() && field[0] == OPERAND_MARK;
}

}  // namespace

TranslatedLine translate_line(const BoundedText& line, EncoderState& state) {
  state.cursor = 1;
  lookup_operation(scan_field(line, state.cursor), state.operation_code);

  std::span<const std::uint8_t> first = scan_field(line, state.cursor);
  if (is_marked(first)) {
    first = first.subspan(1);
  } else {
    state.operation_code = static_cast<std::uint16_t>(state.operation_code + FIRST_OPERAND_PLAIN);
  }
  state.operand1 = numeral_value(first);

  std::span<const std::uint8_t> second = scan_field(line, state.cursor);
  if (is_marked(second)) {
    state.operand2 = numeral_value(second.subspan(1));
  } else if (!second.empty()) {
    state.operation_code = static_cast<std::uint16_t>(state.operation_code + SECOND_OPERAND_PLAIN);
    state.operand2 = numeral_value(second);
  }
  return {state.operation_code, state.operand1, state.operand2};
}

}  // namespace triplet::encoder
