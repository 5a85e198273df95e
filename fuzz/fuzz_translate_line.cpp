// translate_line on any line from any state, whatever lies in the line's
// storage behind it: agrees with the plain reading of the rules.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encoder/encoder.h"
#include "support/reference_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  triplet::encoder::EncoderState state;
  state.operation_code = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
  state.operand2 = data[3];
  state.operand1 = static_cast<std::uint8_t>(data[0] ^ data[3]);
  triplet::testing::ReferenceState reference{state.operation_code, state.operand1, state.operand2};

  // The line, then the bytes that stand behind it in its storage.
  const std::size_t length = std::min<std::size_t>({data[4], size - 5, triplet::common::BoundedText::CAPACITY});
  const std::uint8_t* const bytes = data + 5;
  triplet::common::BoundedText line;
  line.assign({bytes, length});
  const std::size_t behind = std::min(size - 5 - length, triplet::common::BoundedText::CAPACITY +
                                                              triplet::common::BoundedText::BLOCK_SLACK - length);
  std::memcpy(line.end_for_copy(), bytes + length, behind);
  const triplet::encoder::TranslatedLine got = triplet::encoder::translate_line(line, state);

  const auto want = triplet::testing::reference_record(std::string(bytes, bytes + length), reference);
  if (static_cast<std::uint8_t>(got.operation_code + 1) != want[0] ||
      static_cast<std::uint8_t>(got.operand1 + 1) != want[1] ||
      static_cast<std::uint8_t>(got.operand2 + 1) != want[2] || got.operation_code != reference.operation_code) {
    std::abort();
  }
  return 0;
}
