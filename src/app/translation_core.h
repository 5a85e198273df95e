// The run's core: the header line copied with CR LF, then one code record for
// every instruction line, up to the end of the text. It is written once, over
// any pair of streams: the program's, over the system's handles, with a check
// after every step that a failure or a break may stop; and the library's,
// over the caller's memory, where nothing can fail and no check is made.
// Each is a class built on the core, which gives the checks.
//
// A pair of streams offers what SourceStream and CodeStream offer the core:
// lines read whole (read_line, at_end), the fast stage's views of their
// buffers (buffered_lines, buffer_room) and the reads and writes past them.
// The class built on the core offers must_stop() and stop_at(site), the
// run's end there.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bounded_text.h"
#include "encoder/encoder.h"
#include "fast_stage.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::app {

using common::BoundedText;

// The nine places where the run checks for a pending failure, in run order.
enum class CheckSite : std::uint8_t {
  create_code = 1,
  open_source,
  read_header,
  write_header,
  test_end,
  read_line,
  write_record,
  close_source,
  close_code,
};

// How a run ended: the exit status, and whether a break ended it, so that
// the process ends as that break's signal asks (Platform::end_after_break).
struct RunEnd {
  int status = 0;
  bool by_break = false;
};

// A check's outcome: empty while the run goes on, the run's end once it stops.
using Stop = std::optional<RunEnd>;

using CodeRecord = ::triplet::CodeRecord;  // the public type itself

// Each value plus 1, modulo 256.
inline CodeRecord make_code_record(const encoder::TranslatedLine& values) {
  return {static_cast<std::uint8_t>(values.operation_code + 1U),
          static_cast<std::uint8_t>(values.operand1 + 1U),
          static_cast<std::uint8_t>(values.operand2 + 1U)};
}

// The core holds the two streams, and the class built on it (`Run`) is its
// checks, so that the fast stage reaches all their fields from one pointer.
template <class Source, class Code, class Run>
class TextTranslation {
 public:
  // The streams are made from `source_from` and `code_from`.
  template <class SourceFrom, class CodeFrom>
  TextTranslation(SourceFrom&& source_from, CodeFrom&& code_from, LineLoop form)
      : source_(source_from), code_(code_from), form_(form) {}

  // The header line, then the instruction lines: empty once the text has
  // ended, the run's end where a check stopped it.
  [[nodiscard]] Stop translate_text() {
    source_.read_line(line_);
    if (const Stop stop = check(CheckSite::read_header)) return stop;
    code_.write_text(line_.bytes());
    code_.write_line_end();
    if (const Stop stop = check(CheckSite::write_header)) return stop;
    // The build's choice of path: every instruction line by the general path,
    // or those that lie in the buffer through the fast stage.
    return common::FAST_PATH ? translate_with_fast_stage() : translate_line_by_line();
  }

 private:
  // One instruction line, read, translated and written, each step checked.
  [[nodiscard]] Stop read_and_translate_line() {
    source_.read_line(line_);
    return translate_line_in_hand();
  }

  // The line just read into line_: its read checked, then translated and written.
  [[nodiscard]] Stop translate_line_in_hand() {
    if (const Stop stop = check(CheckSite::read_line)) return stop;
    code_.write_text(make_code_record(encoder::translate_line(line_, state_)));
    code_.finish_write();
    return check(CheckSite::write_record);
  }

  // The instruction lines, each in turn: the end test, then the line read,
  // translated and written, every step checked. Empty once the test is true.
  [[nodiscard]] Stop translate_line_by_line() {
    for (;;) {
      const bool finished = source_.at_end();
      if (const Stop stop = check(CheckSite::test_end)) return stop;
      if (finished) return {};
      if (const Stop stop = read_and_translate_line()) return stop;
    }
  }

  // What the run does once the fast stage's lines have handed their window,
  // room and values back to the streams and the state.
  enum class AfterStage : std::uint8_t {
    stop_after_write,  // the check after a full code buffer's write stops the run
    stop_after_read,   // the check after a read that brought bytes stops the run
    general_line,      // the next line is not the stage's
    read_whole,        // a cut line's read brought nothing: the line is read whole, into line_
    drained,           // Ctrl-Z is next, or there was no read to make (a terminal, or nothing to read)
    text_ended,        // the read with no byte left brought nothing: the end test is true
  };

  // Where a read past the stage's window that brought no bytes leaves the run.
  static constexpr AfterStage after_read(textio::ReadPast past) {
    if (past == textio::ReadPast::text_ended) return AfterStage::text_ended;
    return past == textio::ReadPast::read_whole ? AfterStage::read_whole : AfterStage::drained;
  }

  // The same lines, those that lie in the source buffer translated there by
  // the fast stage. While it runs, the end test would make no call and be
  // false, and its check would find nothing, so it is made only where the
  // stage's lines run out, and not again after a read that found the end.
  [[nodiscard]] Stop translate_with_fast_stage() {
    for (;;) {
      const AfterStage after = form_ == LineLoop::avx ? fast_lines_avx() : fast_lines_baseline();
      Stop stop;
      switch (after) {
        case AfterStage::stop_after_write: return checks().stop_at(CheckSite::write_record);
        case AfterStage::stop_after_read: return checks().stop_at(CheckSite::read_line);
        case AfterStage::read_whole: stop = translate_line_in_hand(); break;
        case AfterStage::general_line: stop = read_and_translate_line(); break;
        case AfterStage::drained:
          if (source_.text_waits_in_buffer()) {
            stop = read_and_translate_line();
            break;
          }
          [[fallthrough]];
        case AfterStage::text_ended: {
          const bool finished = after == AfterStage::text_ended || source_.at_end();
          stop = check(CheckSite::test_end);
          if (!stop && finished) return {};
          break;
        }
      }
      if (stop) return stop;
    }
  }

  // Each form is a function of its own, so that its loop gets the registers
  // to itself; the body is the same.
  [[gnu::noinline]] AfterStage fast_lines_baseline() { return fast_lines<LineLoop::baseline>(); }
#if TRIPLET_AVX_DISPATCH
  [[gnu::noinline, gnu::target("avx,bmi,bmi2")]] AfterStage fast_lines_avx() { return fast_lines<LineLoop::avx>(); }
#else
  AfterStage fast_lines_avx() { return fast_lines_baseline(); }
#endif

  // The fast stage's lines, and around them the run's own steps that they
  // need: the read for a cut line or an emptied buffer, and the write of a
  // full code buffer, each with the check that follows it. The stage's
  // window, room and values are locals, kept in registers; they go back to
  // the streams and the state before the run does anything else.
  template <LineLoop FORM>
  [[gnu::always_inline]] AfterStage fast_lines() {
    textio::BufferRoom room = code_.buffer_room();
    if (!room.writable()) return AfterStage::drained;  // a device, or a failure waits: lines go the general way
    encoder::StateInRecordForm values = encoder::in_record_form(state_);
    textio::BufferedLines lines = source_.buffered_lines();
    AfterStage after = AfterStage::drained;
    for (;;) {
      const StageEnd end = translate_buffered_lines<FORM>(lines, room, values);
      if (end == StageEnd::buffer_full) {
        room = code_.write_out_full(room);
        if (!checks().must_stop()) [[likely]] continue;
        after = AfterStage::stop_after_write;
        break;
      }
      if (end != StageEnd::line_cut && end != StageEnd::drained) {
        after = end == StageEnd::text_ended ? AfterStage::drained : AfterStage::general_line;
        break;
      }
      const textio::ReadPast past =
          end == StageEnd::line_cut ? source_.read_cut_line(lines, line_) : source_.read_drained(lines);
      if (past == textio::ReadPast::joined) {  // the lines go on in the refilled buffer
        if (!checks().must_stop()) [[likely]] continue;
        after = AfterStage::stop_after_read;
        break;
      }
      after = after_read(past);
      break;
    }
    // A read that brought nothing has taken the window back (one that was
    // not made leaves it where it was).
    if (after != AfterStage::read_whole && after != AfterStage::text_ended) source_.consume(lines);
    code_.commit(room);
    state_ = encoder::encoder_state(values);
    return after;
  }

  [[nodiscard]] Stop check(CheckSite site) {
    if (checks().must_stop()) [[unlikely]] return checks().stop_at(site);
    return {};
  }
  Run& checks() { return static_cast<Run&>(*this); }

 protected:
  Source source_;
  Code code_;

 private:
  LineLoop form_;
  BoundedText line_;
  encoder::EncoderState state_;
};

}  // namespace triplet::inline v1::app
