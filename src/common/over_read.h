// How far the fast scans read past the bytes they count: one idea, stated
// once, and every margin derived from it. Scans take whole 16-byte blocks; a
// short line is one block; its last operand field is read as four bytes and
// may begin two bytes past the line, where the stand-ins for missing spaces
// put it. So every buffer those scans touch keeps OVER_READ readable bytes
// behind the last byte it counts, whatever they hold.
#pragma once

#include <cstddef>

namespace triplet::inline v1::common {

inline constexpr std::size_t SCAN_BLOCK = 16;
// The longest line translated in one step, read as one block.
inline constexpr std::size_t SHORT_LINE = SCAN_BLOCK;
// An operand field of up to this many bytes is read as one word of them.
inline constexpr std::size_t LONGEST_SHORT_FIELD = 4;
// Where a short line's missing operand fields begin, past its last byte.
inline constexpr std::size_t FIELDS_PAST_END = 2;
inline constexpr std::size_t SHORT_LINE_OVER_READ = FIELDS_PAST_END + LONGEST_SHORT_FIELD;
// From any counted byte a block may be read, and from a short line that
// ends at the last counted byte its over-read.
inline constexpr std::size_t OVER_READ = SCAN_BLOCK + SHORT_LINE_OVER_READ;

}  // namespace triplet::inline v1::common
