// What both companions need around the library: reading a whole file, bytes
// in hexadecimal, and the report of a wrong command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace triplet::tools {

// Appends all that `in` holds to `bytes`; false when a read failed.
inline bool read_all(std::FILE* in, std::vector<std::uint8_t>& bytes) {
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, in);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) return std::ferror(in) == 0;
  }
}

// Two lower-case hexadecimal digits.
inline void append_hex(std::uint8_t byte, std::string& out) {
  constexpr const char* DIGITS = "0123456789abcdef";
  out.push_back(DIGITS[byte >> 4]);
  out.push_back(DIGITS[byte & 15]);
}

// Says what is wrong with the command line and where help is, as `program`,
// and gives the exit status for it.
inline int usage_error(const char* program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, why.c_str(), program);
  return 2;
}

}  // namespace triplet::tools
