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

#include "common/bounded_text.h"
#include "encoder/encoder.h"
#include "fast_stage.h"
#include "run_end.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::app {

using common::BoundedText;

using CodeRecord = ::triplet::CodeRecord;  // the public type itself

// Each value plus 1, modulo 256.
inline CodeRecord make_code_record(const encoder::TranslatedLine& values) {
  return {static_cast<std::uint8_t>(values.operation_code + 1U),
          static_cast<std::uint8_t>(values.operand1 + 1U),
          static_cast<std::uint8_t>(values.operand2 + 1U)};
}

// The core holds the two streams, and the class built on it (`Run`) is its
// checks, so that the fast stage, the core's base, reaches all their fields
// from one pointer.
template <class Source, class Code, class Run>
class TextTranslation : private FastStage<TextTranslation<Source, Code, Run>> {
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
    // Every instruction line by the general path, where that form is forced,
    // or those that lie in the buffer through the fast stage.
    return form_ == LineLoop::general ? translate_line_by_line() : this->translate_with_fast_stage();
  }

 private:
  friend class FastStage<TextTranslation>;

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

  [[nodiscard]] Stop check(CheckSite site) {
    if (must_stop()) [[unlikely]] return stop_at(site);
    return {};
  }
  [[nodiscard]] bool must_stop() { return checks().must_stop(); }
  [[nodiscard]] Stop stop_at(CheckSite site) { return checks().stop_at(site); }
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
