// translate() over a source held in memory: the file is read whole, then
// translated in one call into a buffer of the code file's size (asked for
// first, with an empty span, unless --once), and the code written out. With
// --time, the call's wall time in seconds goes to standard error. With
// --form=NAME, the line loop's form called NAME (general, baseline, avx) in
// place of the best this machine runs.
//
//   translate_memory [--once] [--time] [--form=NAME] SOURCE CODE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/line_loop.h"
#include "triplet/triplet.h"

namespace {

std::vector<std::uint8_t> read_whole(const char* name) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return bytes;
  std::vector<std::uint8_t> block(1 << 16);
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) != 0;) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<long>(got));
  }
  std::fclose(file);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  bool once = false;
  bool timed = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "--once") == 0) once = true;
    else if (std::strcmp(argv[first], "--time") == 0) timed = true;
    else if (std::strncmp(argv[first], "--form=", 7) == 0 && triplet::common::force_line_loop(argv[first] + 7)) continue;
    else return 2;
  }
  if (argc - first != 2) return 2;
  const std::vector<std::uint8_t> source = read_whole(argv[first]);
  // With --once the size is not asked for: a buffer of twice the source's
  // size and 128 bytes always holds the code file.
  std::vector<std::uint8_t> code(once ? source.size() * 2 + 128 : triplet::translate(source, {}).size);
  const auto start = std::chrono::steady_clock::now();
  const triplet::Translation translation = triplet::translate(source, code);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (timed) std::fprintf(stderr, "%.6f\n", took.count());
  if (!translation.fitted) return 1;
  std::FILE* out = std::fopen(argv[first + 1], "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(code.data(), 1, translation.size, out) == translation.size;
  return std::fclose(out) == 0 && written ? 0 : 1;
}
