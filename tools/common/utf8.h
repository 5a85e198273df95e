// UTF-8 as the companions count characters: where a column or a position
// is in characters, a byte that starts no well-formed character counts as
// one, as the character an editor shows for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace triplet::tools {

// How many bytes the UTF-8 character at the front of `bytes` takes: 2 to 4
// for a well-formed one, 1 for an ASCII byte and for any byte that starts
// no character (0 for no bytes).
inline std::size_t utf8_length(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const std::uint8_t lead = bytes[0];
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  if (length == 1 || bytes.size() < length || lead > 0xF4) return 1;
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  const std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (bytes[1] < low || bytes[1] > high) return 1;
  for (std::size_t at = 2; at < length; ++at) {
    if ((bytes[at] & 0xC0) != 0x80) return 1;
  }
  return length;
}

// How many of the bytes at the front of `bytes` are ASCII, found eight at a
// time, as most of any text is.
inline std::size_t ascii_prefix(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080U;
  std::size_t at = 0;
  for (std::uint64_t eight = 0; bytes.size() - at >= sizeof eight; at += sizeof eight) {
    std::memcpy(&eight, bytes.data() + at, sizeof eight);
    if ((eight & HIGH_BITS) != 0) break;
  }
  while (at < bytes.size() && bytes[at] < 0x80) ++at;
  return at;
}

}  // namespace triplet::tools
