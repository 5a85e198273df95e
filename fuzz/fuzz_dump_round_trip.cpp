// The dump's source of any code file that triplet writes translates back into
// the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "code_reading.h"
#include "triplet/triplet.h"

namespace {

std::vector<std::uint8_t> translated(std::span<const std::uint8_t> source) {
  std::vector<std::uint8_t> code(triplet::translate(source, {}).size);
  triplet::translate(source, code);
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> code = translated({data, size});
  std::string source;
  if (triplet::dump::read_code(code, true, source)) std::abort();
  if (translated({reinterpret_cast<const std::uint8_t*>(source.data()), source.size()}) != code) std::abort();
  return 0;
}
