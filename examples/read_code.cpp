// Prints the records of a code file: a small reader for programs that take
// triplet's output. The header line ends at the first CR LF; every three bytes
// after it are one record, each byte its value plus 1, modulo 256.
//
//   read_code CODE-FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_code CODE-FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "read_code: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::string code{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The header never holds a CR, so the first CR is the one of its line end.
  const std::size_t line_end = code.find('\r');
  if (line_end == std::string::npos || line_end + 1 >= code.size() || code[line_end + 1] != '\n') {
    std::fprintf(stderr, "read_code: no header line\n");
    return 1;
  }
  std::printf("header: %s\n", code.substr(0, line_end).c_str());
  const std::size_t first = line_end + 2;
  if ((code.size() - first) % 3 != 0) {
    std::fprintf(stderr, "read_code: %zu bytes after the last whole record\n", (code.size() - first) % 3);
    return 1;
  }
  for (std::size_t at = first, k = 1; at < code.size(); at += 3, ++k) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(code[at + i]); };
    // Each stored byte is its value + 1, modulo 256.
    const auto value = [&](std::size_t i) { return (byte(i) + 255U) % 256U; };
    std::printf("record %zu at byte %zu: %02x %02x %02x  operation code %u, operands %u and %u\n", k, at, byte(0),
                byte(1), byte(2), value(0), value(1), value(2));
  }
  return 0;
}
