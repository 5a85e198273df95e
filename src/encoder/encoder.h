// Instruction encoding: one instruction line in, the three values of its
// record out. Nothing here can fail or report; every line yields values.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/bounded_text.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::encoder {

// The shared types and margins every part builds on.
using namespace common;

inline constexpr std::uint8_t FIELD_SEPARATOR = ' ';
// The operand mark and what a plain operand adds, as the public header states them.
using ::triplet::FIRST_OPERAND_PLAIN;
using ::triplet::OPERAND_MARK;
using ::triplet::SECOND_OPERAND_PLAIN;

// The values that carry from one instruction line to the next: the public
// type itself. All start at 0 and nothing but translate_line changes them.
using EncoderState = ::triplet::EncoderState;

struct TranslatedLine {
  std::uint16_t operation_code;
  std::uint8_t operand1;
  std::uint8_t operand2;
};

struct OperationEntry {
  std::string_view mnemonic;
  std::uint16_t base_code;
};

using OperationTable = std::array<OperationEntry, 22>;

// In the order of comparison. There is no base code 21.
inline constexpr OperationTable OPERATION_TABLE{{
    {"add", 0},   {"sub", 1},   {"mul", 2},   {"del", 3},    {"div", 4},   {"mod", 5},
    {"sin", 6},   {"cos", 7},   {"tg", 8},    {"ctg", 9},    {"step", 10}, {"mov", 11},
    {"arctg", 12}, {"exp", 13}, {"round", 14}, {"rnd", 15},  {"sign", 16}, {"sqr", 17},
    {"log", 18},  {"abs", 19},  {"goto", 20}, {"ifgoto", 22},
}};

// Updates `state` from one line (without its line end) and returns the values
// it leaves there. Lines of up to 16 bytes take the one-step path of
// short_line.h; longer ones are scanned field by field.
TranslatedLine translate_line(const BoundedText& line, EncoderState& state);

// The same for a line of any length, by the three scans of a line as the
// rules state them (scan_field, lookup_operation, numeral_value). Both forms
// give the same values for every line; the tests hold them to that.
TranslatedLine translate_line_by_fields(const BoundedText& line, EncoderState& state);

// Collects the field that starts at `cursor` up to the next space or the end
// of the line and moves `cursor` past it. The field is a view of the line's
// own bytes.
std::span<const std::uint8_t> scan_field(const BoundedText& line, std::int16_t& cursor);

// Sets `operation_code` to the base code of the mnemonic that equals `field`
// byte for byte; leaves it alone when none does.
void lookup_operation(std::span<const std::uint8_t> field, std::uint16_t& operation_code);

// Sum over the bytes of (byte - '0') times 10 to the power of its place from
// the right, modulo 256.
std::uint8_t numeral_value(std::span<const std::uint8_t> text);

}  // namespace triplet::inline v1::encoder
