// The fast stage, whole: short lines translated where they lie in the source
// buffer, their records put straight into the code buffer's room. The stage
// itself makes no system call and no check: it stops wherever the run has
// to act and says what it must do next (StageOutcome). Around it, the loop
// that makes those reads and writes and checks, every one the general path
// would make, in the same order. Its forms: the same code built for the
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
#include "run_end.h"
#include "textio/buffer_room.h"
#include "textio/buffered_lines.h"

namespace triplet::inline v1::app {

using common::ByteBlock;
using common::LineLoop;

// Where the stage stops, and what comes next.
enum class StageOutcome : std::uint8_t {
  // Where the stage's lines stop, with the window, room and values in hand:
  line_cut,       // the buffer's end cuts a short line: the read that joins it is next
  buffer_empty,   // no byte is left: the end test's read is next
  code_full,      // the last record filled the code buffer, which goes out before
                  // anything more is put
  general_line,   // the next line is not one the stage takes (it is long, or
                  // Ctrl-Z meets it): the general path reads it
  end_test,       // the next byte is Ctrl-Z, or no read may be made (a terminal,
                  // a device, a failure that waits): the end test decides
  // Where the run goes once the stage has handed them back:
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
inline StageOutcome where_stopped(const textio::BufferedLines& lines) {
  using Met = textio::LineSplit::Met;
  if (lines.next() == lines.end()) return StageOutcome::buffer_empty;
  const textio::LineSplit split = lines.split();
  // All that the buffer holds of the line is kept, to be split again once
  // the read joins it: a short line so far.
  if (split.met == Met::needs_more && split.consumed == 0) return StageOutcome::line_cut;
  return split.met == Met::end_mark && split.length == 0 ? StageOutcome::end_test : StageOutcome::general_line;
}

// Where a read past the window that brought no bytes leaves the run.
constexpr StageOutcome after_read(textio::ReadPast past) {
  if (past == textio::ReadPast::text_ended) return StageOutcome::input_ended;
  return past == textio::ReadPast::read_whole ? StageOutcome::line_read_whole : StageOutcome::end_test;
}

}  // namespace stage_detail

// Translates the lines of the window, each record into `room`, with
// `values` carried from line to line, until one of the first five outcomes.
// Called again with the same three, it goes on where it stopped. Inlined
// into the loop below, so that the window, the room and the values stay in
// registers.
template <LineLoop FORM>
[[gnu::always_inline]] inline StageOutcome translate_buffered_lines(textio::BufferedLines& lines,
                                                                    textio::BufferRoom& room,
                                                                    encoder::StateInRecordForm& values) {
  std::size_t length = 0;
  while (lines.unchecked()) {
    const std::uint8_t* const bytes = lines.next();
    const ByteBlock block(bytes);
    if (!lines.take_unchecked<FORM == LineLoop::avx>(block, length)) break;
    encoder::translate_short_line(block, bytes, length, values);
    if (room.fills_with(stage_detail::record_of(values))) [[unlikely]] return StageOutcome::code_full;
  }
  const std::uint8_t* bytes = nullptr;
  while (lines.take(bytes, length)) {
    encoder::translate_short_line(ByteBlock(bytes), bytes, length, values);
    if (room.fills_with(stage_detail::record_of(values))) [[unlikely]] return StageOutcome::code_full;
  }
  return stage_detail::where_stopped(lines);
}

// The stage in a translation's core (`Core`, which is built on it): the
// instruction lines, those that lie in the buffer through the stage and any
// other by the core's general path. The core gives its streams (source_,
// code_), its line_ and state_, its form_, its checks (must_stop, stop_at,
// check) and the general path's steps.
template <class Core>
class FastStage {
 protected:
  // While the stage runs, the end test would make no call and be false, and
  // its check would find nothing, so it is made only where the stage's
  // lines run out, and not again after a read that found the end.
  [[nodiscard]] Stop translate_with_fast_stage() {
    for (;;) {
      StageOutcome outcome = core().form_ == LineLoop::avx ? fast_lines_avx() : fast_lines_baseline();
      if (const Stop stop = go_on_after(outcome); stop || outcome == StageOutcome::input_ended) return stop;
    }
  }

 private:
  Core& core() { return static_cast<Core&>(*this); }

  // The run's step once the stage has stopped: empty while the run goes on
  // (and, with the text ended, at its end).
  [[nodiscard]] Stop go_on_after(StageOutcome& outcome) {
    switch (outcome) {
      case StageOutcome::stop_after_write: return core().stop_at(CheckSite::write_record);
      case StageOutcome::stop_after_read: return core().stop_at(CheckSite::read_line);
      case StageOutcome::line_read_whole: return core().translate_line_in_hand();
      case StageOutcome::general_line: return core().read_and_translate_line();
      default: break;
    }
    if (outcome == StageOutcome::end_test && core().source_.text_waits_in_buffer()) {
      return core().read_and_translate_line();
    }
    const bool finished = outcome == StageOutcome::input_ended || core().source_.at_end();
    outcome = finished ? StageOutcome::input_ended : StageOutcome::end_test;
    return core().check(CheckSite::test_end);
  }

  // Each form is a function of its own, so that its loop gets the registers
  // to itself; the body is the same.
  [[gnu::noinline]] StageOutcome fast_lines_baseline() { return fast_lines<LineLoop::baseline>(); }
#if TRIPLET_AVX_DISPATCH
  [[gnu::noinline, gnu::target("avx,bmi,bmi2")]] StageOutcome fast_lines_avx() {
    return fast_lines<LineLoop::avx>();
  }
#else
  StageOutcome fast_lines_avx() { return fast_lines_baseline(); }
#endif

  // The stage's lines, and around them the run's own steps that they need:
  // the read for a cut line or an emptied buffer, and the write of a full
  // code buffer, each with the check that follows it. The window, room and
  // values are locals, kept in registers; they go back to the streams and
  // the state before the run does anything else.
  template <LineLoop FORM>
  [[gnu::always_inline]] StageOutcome fast_lines() {
    Core& run = core();
    textio::BufferRoom room = run.code_.buffer_room();
    if (!room.writable()) return StageOutcome::end_test;  // a device, or a failure waits: lines go the general way
    encoder::StateInRecordForm values = encoder::in_record_form(run.state_);
    textio::BufferedLines lines = run.source_.buffered_lines();
    StageOutcome outcome = StageOutcome::end_test;
    for (;;) {
      const StageOutcome stopped = translate_buffered_lines<FORM>(lines, room, values);
      if (stopped == StageOutcome::code_full) {
        room = run.code_.write_out_full(room);
        if (!run.must_stop()) [[likely]] continue;
        outcome = StageOutcome::stop_after_write;
        break;
      }
      if (stopped != StageOutcome::line_cut && stopped != StageOutcome::buffer_empty) {
        outcome = stopped;
        break;
      }
      const textio::ReadPast past = stopped == StageOutcome::line_cut ? run.source_.read_cut_line(lines, run.line_)
                                                                       : run.source_.read_drained(lines);
      if (past == textio::ReadPast::joined) {  // the lines go on in the refilled buffer
        if (!run.must_stop()) [[likely]] continue;
        outcome = StageOutcome::stop_after_read;
        break;
      }
      outcome = stage_detail::after_read(past);
      break;
    }
    // A read that brought nothing has taken the window back (one that was
    // not made leaves it where it was).
    if (outcome != StageOutcome::line_read_whole && outcome != StageOutcome::input_ended) run.source_.consume(lines);
    run.code_.commit(room);
    run.state_ = encoder::encoder_state(values);
    return outcome;
  }
};

}  // namespace triplet::inline v1::app
