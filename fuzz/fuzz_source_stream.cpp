// The source stream on any bytes, handed over in reads of any sizes: the lines
// delivered are those of the plain reading, however the bytes were split, each
// read is made where the plain reading wants a byte, and a terminal's LF reads
// as CR LF.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"
#include "textio/source_stream.h"

namespace {

using triplet::testing::Bytes;

struct Delivered {
  std::vector<std::string> lines;
  std::vector<std::size_t> reads;  // made so far, after each operation
};

Delivered delivered(const Bytes& bytes, const std::vector<std::size_t>& sizes, triplet::testing::StreamKind kind) {
  triplet::testing::FakePlatform platform;
  platform.set_standard_input(bytes, kind);
  platform.set_input_read_sizes(sizes);
  triplet::textio::StreamContext context(platform);
  triplet::textio::SourceStream source(context);
  source.bind_name("");
  source.open_for_reading();
  const std::size_t before = platform.calls().size();  // the open's queries
  Delivered result;
  const auto note = [&] { result.reads.push_back(platform.calls().size() - before); };
  triplet::common::BoundedText line;
  source.read_line(line);
  note();
  result.lines.emplace_back(line.bytes().begin(), line.bytes().end());
  // Bounded: a terminal's input is at most twice the bytes, every line takes one.
  while (result.lines.size() <= 2 * bytes.size() + 1) {
    const bool end = source.at_end();
    note();
    if (end) break;
    source.read_line(line);
    note();
    result.lines.emplace_back(line.bytes().begin(), line.bytes().end());
  }
  if (context.pending_failure() != 0) std::abort();
  return result;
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

  // From a pipe: the lines of the rules, and each read made when the rules want a byte.
  const Delivered piped = delivered(bytes, sizes, triplet::testing::StreamKind::pipe);
  if (piped.lines != triplet::testing::reference_lines(bytes)) std::abort();
  if (piped.reads != triplet::testing::reference_reads(bytes, sizes)) std::abort();
  Bytes typed;
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') typed.push_back('\r');
    typed.push_back(byte);
  }
  if (delivered(bytes, sizes, triplet::testing::StreamKind::terminal).lines != triplet::testing::reference_lines(typed)) {
    std::abort();
  }
  return 0;
}
