// The source stream on any bytes, handed over in reads of any sizes: the lines
// delivered are those of the plain reading, however the bytes were split, and
// a terminal's LF reads as CR LF.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"
#include "textio/text_stream.h"

namespace {

using triplet::testing::Bytes;

std::vector<std::string> delivered(const Bytes& bytes, const std::vector<std::size_t>& sizes,
                                   triplet::testing::StreamKind kind) {
  triplet::testing::FakePlatform platform;
  platform.set_standard_input(bytes, kind);
  platform.set_input_read_sizes(sizes);
  triplet::textio::StreamContext context(platform);
  triplet::textio::TextStream source(context);
  source.bind_name(triplet::BoundedText());
  source.open_for_reading();
  std::vector<std::string> lines;
  triplet::BoundedText line;
  source.read_line(line);
  lines.emplace_back(line.bytes().begin(), line.bytes().end());
  // Bounded: a terminal's input is at most twice the bytes, every line takes one.
  while (!source.at_end() && lines.size() <= 2 * bytes.size() + 1) {
    source.read_line(line);
    lines.emplace_back(line.bytes().begin(), line.bytes().end());
  }
  if (context.pending_failure() != 0) std::abort();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first bytes up to a 0 give the read sizes (1 to 128), the rest is the source.
  std::vector<std::size_t> sizes;
  std::size_t index = 0;
  while (index < size && data[index] != 0 && sizes.size() < 16) sizes.push_back(data[index++] % 128 + 1);
  if (index < size) ++index;
  const Bytes bytes(data + index, data + size);

  if (delivered(bytes, sizes, triplet::testing::StreamKind::pipe) != triplet::testing::reference_lines(bytes)) {
    std::abort();
  }
  Bytes typed;
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') typed.push_back('\r');
    typed.push_back(byte);
  }
  if (delivered(bytes, sizes, triplet::testing::StreamKind::terminal) != triplet::testing::reference_lines(typed)) {
    std::abort();
  }
  return 0;
}
