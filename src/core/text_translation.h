// The run's core: the header line copied with CR LF, then one code record for
// every instruction line, up to the end of the text. It is written once, over
// any pair of streams (core/stream_pair.h says what they offer) and handed
// the checks it makes between its steps: the program's, over the system's
// handles, where a failure or a break may stop it; and the library's, over
// the caller's memory, where nothing can fail and no check is made.
#pragma once

#include <cstdint>

#include "common/bounded_text.h"
#include "common/line_loop.h"
#include "encoder/encoder.h"
#include "fast_stage.h"
#include "stream_pair.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::core {

using common::LineLoop;
using CodeRecord = ::triplet::CodeRecord;  // the public type itself

// Each value plus 1, modulo 256.
inline CodeRecord make_code_record(const encoder::TranslatedLine& values) {
  return {static_cast<std::uint8_t>(values.operation_code + 1U),
          static_cast<std::uint8_t>(values.operand1 + 1U),
          static_cast<std::uint8_t>(values.operand2 + 1U)};
}

// The translation of a text from its source into its code, two streams it
// holds, its steps checked by the checks it is handed; each is made from
// what the caller gives (`source_from`, `code_from`, `checks_from`). They
// are held here, not reached through references, so that the compiler
// knows that no write to one changes another, and keeps what it read of
// them.
template <LineSource Source, CodeSink Code, TextChecks Checks>
class TextTranslation {
 public:
  using Stop = typename Checks::Stop;
  using SourceType = Source;
  using CodeType = Code;
  using ChecksType = Checks;

  template <class SourceFrom, class CodeFrom, class ChecksFrom>
  TextTranslation(SourceFrom&& source_from, CodeFrom&& code_from, ChecksFrom&& checks_from, LineLoop form)
      : source_(source_from), code_(code_from), checks_(checks_from), form_(form) {}
  TextTranslation(const TextTranslation&) = delete;
  TextTranslation& operator=(const TextTranslation&) = delete;

  // The parts, for what the caller does before the text and after it, and
  // for the fast stage.
  Source& source() { return source_; }
  Code& code() { return code_; }
  Checks& checks() { return checks_; }
  encoder::EncoderState& state() { return state_; }
  BoundedText& line() { return line_; }

  // The header line, then the instruction lines: empty once the text has
  // ended, the checks' stop where one stopped it.
  [[nodiscard]] Stop translate_text() {
    source_.read_line(line_);
    if (const Stop stop = check(TextStep::read_header)) return stop;
    code_.write_text(line_.bytes());
    code_.write_line_end();
    if (const Stop stop = check(TextStep::write_header)) return stop;
    // Every instruction line by the general path, where that form is forced,
    // or those that lie in the buffer through the fast stage.
    return form_ == LineLoop::general ? translate_line_by_line() : translate_with_fast_stage();
  }

 private:
  // One instruction line, read, translated and written, each step checked.
  [[nodiscard]] Stop read_and_translate_line() {
    source_.read_line(line_);
    return translate_line_in_hand();
  }

  // The line just read into line_: its read checked, then translated and written.
  [[nodiscard]] Stop translate_line_in_hand() {
    if (const Stop stop = check(TextStep::read_line)) return stop;
    code_.write_text(make_code_record(encoder::translate_line(line_, state_)));
    code_.finish_write();
    return check(TextStep::write_record);
  }

  // The instruction lines, each in turn: the end test, then the line read,
  // translated and written, every step checked. Empty once the test is true.
  [[nodiscard]] Stop translate_line_by_line() {
    for (;;) {
      const bool finished = source_.at_end();
      if (const Stop stop = check(TextStep::test_end)) return stop;
      if (finished) return {};
      if (const Stop stop = read_and_translate_line()) return stop;
    }
  }

  // While the stage runs, the end test would make no call and be false, and
  // its check would find nothing, so it is made only where the stage's
  // lines run out, and not again after a read that found the end.
  [[nodiscard]] Stop translate_with_fast_stage() {
    FastStage<TextTranslation> stage(*this);
    for (;;) {
      const Step step = step_after(stage.run(form_));
      if (step.stop || step.text_ended) return step.stop;
    }
  }

  // The run's step once the stage has stopped, and whether it found the
  // text's end.
  struct Step {
    Stop stop;
    bool text_ended;
  };
  [[nodiscard]] Step step_after(AfterStage after) {
    switch (after) {
      case AfterStage::stop_after_write: return {checks_.stop_at(TextStep::write_record), false};
      case AfterStage::stop_after_read: return {checks_.stop_at(TextStep::read_line), false};
      case AfterStage::line_read_whole: return {translate_line_in_hand(), false};
      case AfterStage::general_line: return {read_and_translate_line(), false};
      case AfterStage::end_test:
        if (source_.text_waits_in_buffer()) return {read_and_translate_line(), false};
        break;
      case AfterStage::input_ended: break;
    }
    const bool finished = after == AfterStage::input_ended || source_.at_end();
    return {check(TextStep::test_end), finished};
  }

  [[nodiscard]] Stop check(TextStep step) {
    if (checks_.must_stop()) [[unlikely]] return checks_.stop_at(step);
    return {};
  }

  Source source_;
  Code code_;
  Checks checks_;
  LineLoop form_;
  BoundedText line_;
  encoder::EncoderState state_;
};

}  // namespace triplet::inline v1::core
