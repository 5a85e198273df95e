// Micro-benchmarks of the two per-byte paths: translate_line and reading
// lines from a source stream. Both report bytes per second of source.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "textio/source_stream.h"

namespace {

// Typical instruction lines, as the generator writes them.
std::vector<std::string> typical_lines(std::size_t count) {
  // The fixed seed makes each call give the same lines, so runs can be compared; a longer list
  // begins with the shorter one.
  std::mt19937 random(7);
  std::vector<std::string> lines;
  for (std::size_t index = 0; index < count; ++index) {
    std::string line(triplet::encoder::OPERATION_TABLE[random() % 22].mnemonic);
    const unsigned operands = random() % 4;
    // A draw of 0 gives no operand, 1 gives one, and both 2 and 3 give two, so half of the lines
    // on average carry two.
    for (unsigned operand = 0; operand < std::min(operands, 2U); ++operand) {
      line += random() % 3 == 0 ? " #" : " ";
      line += std::to_string(random() % 256);
    }
    lines.push_back(line);
  }
  return lines;
}

// A source held in memory, served in reads as a file serves them; writes vanish.
class MemoryPlatform final : public triplet::platform::Platform {
 public:
  // Keeps a reference, not a copy: the string must outlive the platform and stay unchanged while
  // it is read.
  explicit MemoryPlatform(const std::string& bytes) : bytes_(bytes) {}
  void rewind() { position_ = 0; }

  int open_existing(const char*) override { return 3; }
  int create_file(const char*) override { return 4; }
  long read_bytes(int, std::uint8_t* into, std::size_t count) override {
    // position_ never passes the size, so the subtraction cannot wrap; once all is read it gives
    // 0, and the read returns 0 as at the end of a file.
    const std::size_t moved = std::min(count, bytes_.size() - position_);
    std::memcpy(into, bytes_.data() + position_, moved);
    position_ += moved;
    return static_cast<long>(moved);
  }
  long write_bytes(int, const std::uint8_t*, std::size_t count) override { return static_cast<long>(count); }
  int wait_until_ready(int, bool) override { return 0; }
  int close_handle(int) override { return 0; }
  triplet::platform::HandleInfo query_handle(int) override { return {.known = true, .regular_file = true}; }
  triplet::platform::HandleInfo query_name(const char*) override { return {}; }
  void watch_for_break() override {}

 private:
  void end_now(int) override {}
  const std::string& bytes_;
  std::size_t position_ = 0;
};

void translate_line(benchmark::State& state) {
  std::vector<triplet::common::BoundedText> lines;
  std::size_t bytes = 0;
  for (const std::string& line : typical_lines(4096)) {
    lines.emplace_back(line);
    bytes += line.size() + 2;  // with its line end, as in the source
  }
  // Declared outside the timed loop, so the values carry from line to line and from one pass over
  // the lines into the next.
  triplet::encoder::EncoderState encoder;
  for (auto _ : state) {
    for (const triplet::common::BoundedText& line : lines) {
      benchmark::DoNotOptimize(triplet::encoder::translate_line(line, encoder));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(translate_line);

void read_lines(benchmark::State& state) {
  std::string source = "header\r\n";
  // The size is tested only between batches of 1024 lines, so the source ends somewhat past 1 MiB;
  // every batch holds the same lines.
  while (source.size() < (1U << 20)) {
    for (const std::string& line : typical_lines(1024)) source += line + "\r\n";
  }
  MemoryPlatform platform(source);
  for (auto _ : state) {
    // Without this, every pass after the first would find the source already used up, yet its
    // bytes would still be counted below.
    platform.rewind();
    triplet::textio::StreamContext context(platform);
    triplet::textio::SourceStream stream(context);
    stream.bind_name("source");
    stream.open_for_reading();
    triplet::common::BoundedText line;
    // The header line is read before the first at_end test, so the loop covers just the
    // instruction lines.
    stream.read_line(line);
    while (!stream.at_end()) {
      stream.read_line(line);
      benchmark::DoNotOptimize(line);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(read_lines);

}  // namespace

BENCHMARK_MAIN();
