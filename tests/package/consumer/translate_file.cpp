// translate_file SOURCE CODE: translates SOURCE in memory with the library
// and writes the code bytes to CODE; then lists the lines the library reads,
// and says the version of the library. A program of someone else's, built on
// the installed header and library alone.
#include <triplet/triplet.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

static_assert(TRIPLET_VERSION_MAJOR == 1, "built for the first major version");

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::uint8_t> code(triplet::translate(source, {}).size);
  if (!triplet::translate(source, code).fitted) return 1;
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  if (!out) return 1;
  // The lines as values, each with where it stands, read on by a reader
  // moved into a vector after the first.
  triplet::SourceLines first(source);
  std::size_t count = first.next() ? 1 : 0;
  std::vector<triplet::SourceLines> readers;
  readers.push_back(std::move(first));
  while (const std::optional<triplet::Line> line = readers.back().next()) {
    if (line->offset > source.size()) return 1;
    ++count;
  }
  const triplet::Version version = triplet::version();
  std::printf("%zu lines, library %d.%d.%d\n", count, version.major, version.minor, version.patch);
  return version.major == TRIPLET_VERSION_MAJOR ? 0 : 1;
}
