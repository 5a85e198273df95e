// translate_line on any line from any state: agrees with the plain reading of
// the rules, and reads nothing of the line's storage past its length.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoder/encoder.h"
#include "support/reference_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  triplet::encoder::EncoderState state;
  state.cursor = static_cast<std::int16_t>(data[0] - 128);  // any cursor: every line sets it anew
  state.operation_code = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
  state.operand2 = data[3];
  state.operand1 = static_cast<std::uint8_t>(data[0] ^ data[3]);
  triplet::testing::ReferenceState reference{state.operation_code, state.operand1, state.operand2};

  const std::size_t length = std::min<std::size_t>(size - 4, triplet::BoundedText::CAPACITY);
  // Line bytes never hold CR or Ctrl-Z, but the encoder must not care.
  static triplet::BoundedText line;
  line.assign({data + 4, length});
  auto* tail = const_cast<std::uint8_t*>(line.data()) + length;
  ASAN_POISON_MEMORY_REGION(tail, triplet::BoundedText::CAPACITY - length);
  const triplet::encoder::TranslatedLine got = triplet::encoder::translate_line(line, state);
  ASAN_UNPOISON_MEMORY_REGION(tail, triplet::BoundedText::CAPACITY - length);

  const auto want = triplet::testing::reference_record(std::string(data + 4, data + 4 + length), reference);
  // The cursor is left where three field scans leave it.
  std::int16_t cursor = 1;
  for (int scan = 0; scan < 3; ++scan) triplet::encoder::scan_field(line, cursor);
  if (state.cursor != cursor) std::abort();
  if (static_cast<std::uint8_t>(got.operation_code + 1) != want[0] ||
      static_cast<std::uint8_t>(got.operand1 + 1) != want[1] ||
      static_cast<std::uint8_t>(got.operand2 + 1) != want[2] || got.operation_code != reference.operation_code) {
    std::abort();
  }
  return 0;
}
