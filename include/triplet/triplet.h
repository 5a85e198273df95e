// triplet as a library: the translator's rules for programs of their own.
//
// Everything here follows exactly the rules of a run of the triplet program:
// the source's lines end with CR or CR LF, Ctrl-Z ends the text, a line holds
// at most 255 bytes; the first line is the header line, copied with CR LF;
// every line after it gives one three-byte record, and values carry from
// line to line. Nothing here allocates: the caller hands over every buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace triplet {

// Translates a source held in memory into the bytes of its code file, as a
// run would write them. Writes at most code.size() bytes into `code` and
// returns how many bytes the whole code file holds: a call with an empty
// span asks for the size.
std::size_t translate(std::span<const std::uint8_t> source, std::span<std::uint8_t> code);

// The values a run carries from one instruction line to the next; all 0 at
// the start of a run.
struct EncoderState {
  std::uint16_t operation_code = 0;  // wraps modulo 65536
  std::uint8_t operand1 = 0;
  std::uint8_t operand2 = 0;
};

using CodeRecord = std::array<std::uint8_t, 3>;

// A mnemonic and the base code it sets the operation code to.
struct Mnemonic {
  std::string_view name;
  std::uint16_t base_code;
};

// The 22 mnemonics, from "add" (0) to "ifgoto" (22).
std::span<const Mnemonic> mnemonics();

// What an operand adds to the operation code: a plain first operand (also
// an empty one), and a plain second operand that is not empty. A marked
// operand, written with '#' in front, adds nothing; an empty second operand
// adds nothing and leaves the second value as the line before left it.
inline constexpr std::uint16_t FIRST_OPERAND_PLAIN = 1;
inline constexpr std::uint16_t SECOND_OPERAND_PLAIN = 32;
inline constexpr std::uint8_t OPERAND_MARK = '#';

// The record of one instruction line, given without its line end (at most
// 255 bytes are read of it), and the state it leaves.
CodeRecord translate_line(std::span<const std::uint8_t> line, EncoderState& state);

// The lines of a source held in memory, as a run reads them: the header line
// first (always, even from an empty source), then every instruction line up
// to the end of the text. The source must outlive the reader.
class SourceLines {
 public:
  explicit SourceLines(std::span<const std::uint8_t> source);
  ~SourceLines();
  SourceLines(const SourceLines&) = delete;
  SourceLines& operator=(const SourceLines&) = delete;

  // The next line, without its line end and cut to 255 bytes; it stays valid
  // until the next call. False once the text has ended.
  bool next(std::span<const std::uint8_t>& line);

  // Room for the reader's own state, so that it needs no allocation.
  static constexpr std::size_t STATE_SIZE = 1536;

 private:
  struct State;
  State& state();
  alignas(std::max_align_t) std::byte storage_[STATE_SIZE]{};
};

}  // namespace triplet
