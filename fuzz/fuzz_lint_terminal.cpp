// triplet-lint on any source typed at a terminal, in reads of any sizes (a
// read that brings nothing is a Ctrl-D): its listing is the code file that
// a run over the same terminal, making the same reads, writes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "findings.h"
#include "support/fake_platform.h"
#include "triplet/triplet.h"

namespace {

// The reads' sizes come from the input's first bytes: 0 to 132 each.
constexpr std::size_t SIZE_BYTES = 4;

class TypedSource final : public triplet::ByteSource {
 public:
  TypedSource(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& sizes) : bytes_(bytes), sizes_(sizes) {}
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    const std::size_t size = std::min({into.size(), sizes_[reads_++ % sizes_.size()], bytes_.size()});
    std::copy_n(bytes_.begin(), size, into.begin());
    bytes_ = bytes_.subspan(size);
    return static_cast<std::ptrdiff_t>(size);
  }
  [[nodiscard]] bool terminal() const override { return true; }

 private:
  std::span<const std::uint8_t> bytes_;
  const std::vector<std::size_t>& sizes_;
  std::size_t reads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < SIZE_BYTES) return 0;
  std::vector<std::size_t> reads;
  for (std::size_t at = 0; at < SIZE_BYTES; ++at) reads.push_back(data[at] % 133U);
  const std::span<const std::uint8_t> typed(data + SIZE_BYTES, size - SIZE_BYTES);

  triplet::testing::FakePlatform platform;
  platform.set_standard_input({typed.begin(), typed.end()}, triplet::testing::StreamKind::terminal);
  platform.set_input_read_sizes(reads);
  platform.set_standard_output(triplet::testing::StreamKind::file);
  if (triplet::testing::run_translator(platform, {}) != 0) std::abort();

  std::vector<std::uint8_t> listed_code;
  const auto listed = [&](const triplet::lint::Listed& line) {
    if (line.code_offset != listed_code.size()) std::abort();
    if (line.header) {
      listed_code.assign(line.text.begin(), line.text.end());
      listed_code.insert(listed_code.end(), {triplet::CR, triplet::LF});
    } else {
      listed_code.insert(listed_code.end(), line.record.begin(), line.record.end());
    }
  };
  TypedSource source(typed, reads);
  if (!triplet::lint::lint(source, [](const triplet::lint::Finding&) {}, listed)) std::abort();
  if (listed_code != platform.standard_output()) std::abort();
  return 0;
}
