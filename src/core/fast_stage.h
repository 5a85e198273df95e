// The fast stage, whole: short lines translated where they lie in the source
// buffer, their records put straight into the code buffer's room. The stage
// itself makes no system call and no check: it stops wherever the run has
// to act and says why (StageStop). Around it, the loop that makes those
// reads and writes and checks, every one the general path would make, in
// the same order, and says what the run does next (AfterStage). Its forms: the same code built for the
// baseline processor and, where the build holds it, for AVX with BMI1 and
// BMI2, chosen once when the run starts (common/line_loop.h).
//
// The streams hand the stage views of their buffers alone: the source its
// whole lines (textio/buffered_lines.h), the code sink its room
// (textio/buffer_room.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_block.h"
#include "common/line_loop.h"
#include "encoder/short_line.h"
#include "stream_pair.h"
#include "textio/buffer_room.h"
#include "textio/buffered_lines.h"

namespace triplet::inline v1::core {

using common::ByteBlock;
using common::LineLoop;

// Where the stage's lines stop, with the window, room and values in hand.
enum class StageStop : std::uint8_t {
  line_cut,      // the buffer's end cuts a short line: the read that joins it is next
  buffer_empty,  // no byte is left: the end test's read is next
  code_full,     // the last record filled the code buffer, which goes out before
                 // anything more is put
  general_line,  // the next line is not one the stage takes (it is long, or
                 // Ctrl-Z meets it): the general path reads it
  end_test,      // the next byte is Ctrl-Z, or no read may be made (a terminal,
                 // a device, a failure that waits): the end test decides
};

// What the run does once the stage, and the reads and writes around it,
// have handed the window, room and values back.
enum class AfterStage : std::uint8_t {
  general_line,      // the general path reads the next line
  end_test,          // the end test decides
  stop_after_write,  // the check after a full code buffer's write stops the run
  stop_after_read,   // the check after a read that brought bytes stops the run
  line_read_whole,   // a cut line's read brought nothing: the line is read whole, into the core's line
  input_ended,       // the read with no byte left brought nothing: the end test is true
};

namespace stage_detail {

inline std::array<std::uint8_t, 3> record_of(const encoder::StateInRecordForm& values) {
  return {static_cast<std::uint8_t>(values.operation_code), values.operand1, values.operand2};
}

// Once take() has said false: why, as the split of the line it left says.
inline StageStop where_stopped(const textio::BufferedLines& lines) {
  using Met = textio::LineSplit::Met;
  if (lines.next() == lines.end()) return StageStop::buffer_empty;
  const textio::LineSplit split = lines.split();
  // All that the buffer holds of the line is kept, to be split again once
  // the read joins it: a short line so far.
  if (split.met == Met::needs_more && split.consumed == 0) return StageStop::line_cut;
  return split.met == Met::end_mark && split.length == 0 ? StageStop::end_test : StageStop::general_line;
}

// Where a read past the window that brought no bytes leaves the run.
constexpr AfterStage after_read(textio::ReadPast past) {
  if (past == textio::ReadPast::text_ended) return AfterStage::input_ended;
  return past == textio::ReadPast::read_whole ? AfterStage::line_read_whole : AfterStage::end_test;
}

}  // namespace stage_detail

// Translates the lines of the window, each record into `room`, with
// `values` carried from line to line, until it stops.
// Called again with the same three, it goes on where it stopped. Inlined
// into the loop below, so that the window, the room and the values stay in
// registers.
template <LineLoop FORM>
[[gnu::always_inline]] inline StageStop translate_buffered_lines(textio::BufferedLines& lines,
                                                                 textio::BufferRoom& room,
                                                                 encoder::StateInRecordForm& values) {
  std::size_t length = 0;
  while (lines.unchecked()) {
    const std::uint8_t* const bytes = lines.next();
    const ByteBlock block(bytes);
    if (!lines.take_unchecked<FORM == LineLoop::avx>(block, length)) break;
    encoder::translate_short_line(block, bytes, length, values);
    if (room.fills_with(stage_detail::record_of(values))) [[unlikely]] return StageStop::code_full;
  }
  const std::uint8_t* bytes = nullptr;
  while (lines.take(bytes, length)) {
    encoder::translate_short_line(ByteBlock(bytes), bytes, length, values);
    if (room.fills_with(stage_detail::record_of(values))) [[unlikely]] return StageStop::code_full;
  }
  return stage_detail::where_stopped(lines);
}

// The stage over a core (`Core`): its streams, its line and state, and its
// checks, each as the core gives it (source(), code(), line(), state(),
// checks()): the stage's lines in the run's form, and around them the run's
// own steps that they need, up to where the run must act (AfterStage). The
// core then takes the step, and runs the stage again. One reference to the
// core, whose parts lie at fixed places in it, keeps the loop's registers
// free.
template <class Core>
  requires LineSource<typename Core::SourceType> && CodeSink<typename Core::CodeType> &&
           TextChecks<typename Core::ChecksType>
class FastStage {
 public:
  explicit FastStage(Core& core) : core_(core) {}

  AfterStage run(LineLoop form) { return form == LineLoop::avx ? lines_avx() : lines_baseline(); }

 private:
  // Each form is a function of its own, so that its loop gets the registers
  // to itself; the body is the same.
  [[gnu::noinline]] AfterStage lines_baseline() { return lines<LineLoop::baseline>(); }
#if TRIPLET_AVX_DISPATCH
  [[gnu::noinline, gnu::target("avx,bmi,bmi2")]] AfterStage lines_avx() { return lines<LineLoop::avx>(); }
#else
  AfterStage lines_avx() { return lines_baseline(); }
#endif

  // The stage's lines, and around them the read for a cut line or an
  // emptied buffer, and the write of a full code buffer, each with the
  // check that follows it. The window, room and values are locals, kept in
  // registers; they go back to the streams and the state before the run
  // does anything else.
  template <LineLoop FORM>
  [[gnu::always_inline]] AfterStage lines() {
    auto& source_ = core_.source();
    auto& code_ = core_.code();
    auto& checks_ = core_.checks();
    encoder::EncoderState& state_ = core_.state();
    BoundedText& line_ = core_.line();
    textio::BufferRoom room = code_.buffer_room();
    if (!room.writable()) return AfterStage::end_test;  // a device, or a failure waits: lines go the general way
    encoder::StateInRecordForm values = encoder::in_record_form(state_);
    textio::BufferedLines lines = source_.buffered_lines();
    AfterStage after = AfterStage::end_test;
    for (;;) {
      const StageStop stopped = translate_buffered_lines<FORM>(lines, room, values);
      if (stopped == StageStop::code_full) {
        room = code_.write_out_full(room);
        if (!checks_.must_stop()) [[likely]] continue;
        after = AfterStage::stop_after_write;
        break;
      }
      if (stopped == StageStop::general_line || stopped == StageStop::end_test) {
        after = stopped == StageStop::general_line ? AfterStage::general_line : AfterStage::end_test;
        break;
      }
      const textio::ReadPast past =
          stopped == StageStop::line_cut ? source_.read_cut_line(lines, line_) : source_.read_drained(lines);
      if (past == textio::ReadPast::joined) {  // the lines go on in the refilled buffer
        if (!checks_.must_stop()) [[likely]] continue;
        after = AfterStage::stop_after_read;
        break;
      }
      after = stage_detail::after_read(past);
      break;
    }
    // A read that brought nothing has taken the window back (one that was
    // not made leaves it where it was).
    if (after != AfterStage::line_read_whole && after != AfterStage::input_ended) source_.consume(lines);
    code_.commit(room);
    state_ = encoder::encoder_state(values);
    return after;
  }

  Core& core_;
};

}  // namespace triplet::inline v1::core
