// translate_file SOURCE CODE: translates SOURCE in memory with the library
// and writes the code bytes to CODE.
#include <triplet/triplet.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::uint8_t> code(triplet::translate(source, {}));
  triplet::translate(source, code);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  return out ? 0 : 1;
}
