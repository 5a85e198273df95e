// What both companions need around the library: reading a whole file, and
// bytes in hexadecimal.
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

}  // namespace triplet::tools
