// What the companions need around the library: bytes in hexadecimal,
// numbers in decimal, standard streams that move bytes unchanged, and the
// report of a wrong command line.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace triplet::tools {

// Bytes as the text they hold, for the string functions.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Standard input and output in binary mode: where the system has a text
// mode (Windows), it would turn LF into CR LF and stop at Ctrl-Z.
inline void use_binary_standard_streams() {
#if defined(_WIN32)
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
#endif
}

// Two lower-case hexadecimal digits.
inline void append_hex(std::uint8_t byte, std::string& out) {
  constexpr const char* DIGITS = "0123456789abcdef";
  out.push_back(DIGITS[byte >> 4]);
  out.push_back(DIGITS[byte & 15]);
}

// A number's decimal digits, held in place: a row is made of them with no
// string of their own.
struct Decimal {
  std::array<char, 24> digits{};
  std::size_t size = 0;
  [[nodiscard]] std::string_view view() const { return {digits.data(), size}; }
};
template <class Number>
Decimal decimal(Number number) {
  Decimal written;
  written.size = static_cast<std::size_t>(
      std::to_chars(written.digits.data(), written.digits.data() + written.digits.size(), number).ptr -
      written.digits.data());
  return written;
}

// A few pieces of text and numbers in decimal, one behind the other, in
// bytes of their own: a row's place, say, written with no string made for
// it, and out with the rest of its row at once. What would not fit is left
// out. Its bytes are not zeroed first: only those written are read, and a
// flood of findings makes one for each.
class ShortText {  // NOLINT(cppcoreguidelines-pro-type-member-init): bytes_ is read only where written
 public:
  ShortText& add(std::string_view piece) {
    const std::size_t taken = std::min(piece.size(), bytes_.size() - size_);
    std::copy_n(piece.data(), taken, bytes_.data() + size_);
    size_ += taken;
    return *this;
  }
  ShortText& add(std::uint64_t number) {
    const std::to_chars_result written = std::to_chars(bytes_.data() + size_, bytes_.data() + bytes_.size(), number);
    if (written.ec == std::errc{}) size_ = static_cast<std::size_t>(written.ptr - bytes_.data());
    return *this;
  }
  [[nodiscard]] std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 96> bytes_;
  std::size_t size_ = 0;
};

// `bytes` as a row of text shows them: printable ASCII as it is, a backslash
// as two, and every other byte (LF, CR, Ctrl-Z, bytes that are not ASCII) as
// \xNN, so that one row stays one row and every escape reads back. A file
// name keeps its bytes that are not ASCII, so that a UTF-8 name reads as
// itself.
enum class Escape : std::uint8_t { all_but_ascii, control_only };

inline void append_escaped(std::string_view bytes, std::string& out, Escape escape = Escape::all_but_ascii) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if ((byte >= 0x20 && byte < 0x7F) || (byte >= 0x80 && escape == Escape::control_only)) {
      out.push_back(c);
    } else {
      out += "\\x";
      append_hex(byte, out);
    }
  }
}

inline std::string escaped(std::string_view bytes, Escape escape = Escape::all_but_ascii) {
  std::string out;
  append_escaped(bytes, out, escape);
  return out;
}

// Says what is wrong with the command line and where help is, as `program`,
// and gives the exit status for it.
inline int usage_error(const char* program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, why.c_str(), program);
  return 2;
}

}  // namespace triplet::tools
