// The fast stage: short lines translated where they lie in the source
// buffer, their records put straight into the code buffer's room. It makes
// no system call and no check of its own: it stops wherever the run has to
// act, and says what the run must do next. The run makes every read and
// write the general path would make, in the same order, and every check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_block.h"
#include "common/line_loop.h"
#include "encoder/short_line.h"
#include "textio/buffer_room.h"
#include "textio/buffered_lines.h"

namespace triplet::inline v1::app {

using common::ByteBlock;

// What the run must do when the stage stops.
enum class StageEnd : std::uint8_t {
  line_cut,     // the buffer's end cuts a short line: the read that joins it is next
  drained,      // no byte is left: the end test's read is next
  buffer_full,  // the last record filled the code buffer, which goes out before
                // anything more is put
  line_waits,   // the next line is not one the stage takes (it is long, or
                // Ctrl-Z meets it): the general path reads it
  text_ended,   // the next byte is Ctrl-Z: the text ends there, and the end
                // test needs no call
};

// The forms of the stage's loop, and the run's choice among them.
using common::LineLoop;

namespace stage_detail {

inline std::array<std::uint8_t, 3> record_of(const encoder::StateInRecordForm& values) {
  return {static_cast<std::uint8_t>(values.operation_code), values.operand1, values.operand2};
}

// Once take() has said false: why, as the split of the line it left says.
inline StageEnd where_stopped(const textio::BufferedLines& lines) {
  using Met = textio::LineSplit::Met;
  if (lines.next() == lines.end()) return StageEnd::drained;
  const textio::LineSplit split = lines.split();
  // All that the buffer holds of the line is kept, to be split again once
  // the read joins it: a short line so far.
  if (split.met == Met::needs_more && split.consumed == 0) return StageEnd::line_cut;
  return split.met == Met::end_mark && split.length == 0 ? StageEnd::text_ended : StageEnd::line_waits;
}

}  // namespace stage_detail

// Translates the lines of the window, each record into `room`, with
// `values` carried from line to line, until one of the ends above. Called
// again with the same three, it goes on where it stopped. Inlined into the
// run's loop, so that the window, the room and the values stay in registers.
template <LineLoop FORM>
[[gnu::always_inline]] inline StageEnd translate_buffered_lines(textio::BufferedLines& lines,
                                                                textio::BufferRoom& room,
                                                                encoder::StateInRecordForm& values) {
  std::size_t length = 0;
  while (lines.unchecked()) {
    const std::uint8_t* const bytes = lines.next();
    const ByteBlock block(bytes);
    if (!lines.take_unchecked<FORM == LineLoop::avx>(block, length)) break;
    encoder::translate_short_line(block, bytes, length, values);
    if (room.fills_with(stage_detail::record_of(values))) [[unlikely]] return StageEnd::buffer_full;
  }
  const std::uint8_t* bytes = nullptr;
  while (lines.take(bytes, length)) {
    encoder::translate_short_line(ByteBlock(bytes), bytes, length, values);
    if (room.fills_with(stage_detail::record_of(values))) [[unlikely]] return StageEnd::buffer_full;
  }
  return stage_detail::where_stopped(lines);
}

}  // namespace triplet::inline v1::app
