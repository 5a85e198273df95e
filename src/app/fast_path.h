// The fast path translates short lines where they lie in the source buffer
// and puts their records straight into the code buffer.
//
// It makes exactly the system calls the general path would make, in the same
// order: the read for a line that the buffer's end cuts, the end test's read
// when the buffer runs out, and the write of a full code buffer. Whenever the
// run's checks or the general path's steps are needed, it returns, and its
// FastPathEnd says which.
#pragma once

#include <cstdint>

#include "common/bounded_text.h"
#include "encoder/encoder.h"
#include "encoder/short_line.h"
#include "textio/code_stream.h"
#include "textio/source_stream.h"

namespace triplet::app {

// Where the fast path left the run.
enum class FastPathEnd : std::uint8_t {
  drained,         // no text is left in the source buffer: the end test comes next
  line_waits,      // a line the fast path does not take (long, or a device's record, or a read
                   // that a break met): the general path reads it
  line_in_hand,    // a read made for a cut line brought nothing more, and the line is read into
                   // the line given: the checks that follow a read come next
  record_written,  // a full code buffer went out, and the write left a failure or a break
                   // waiting: the check that follows a record's write comes next
  text_ended,      // no byte was left, and the read that the end test would make brought
                   // none: that test is made and true, and its check comes next
};

class FastPath {
 public:
  // The forms of the loop: the same code, built for the baseline x86-64
  // (SSE2, or the word-wide form) and, where TRIPLET_AVX_DISPATCH, for AVX
  // with BMI1 and BMI2.
  enum class Loop : std::uint8_t { baseline, avx };

  // Chooses the loop the processor can run.
  FastPath(textio::StreamContext& context, textio::SourceStream& source, textio::CodeStream& code);

  // Translates lines until one of the ends above, with `state` carried from
  // line to line and `line` for a line that a read completes. No call is made
  // but the reads and writes the general path would make, and no check:
  // after a call, one that would find something hands back at once.
  [[nodiscard]] FastPathEnd translate(encoder::EncoderState& state, BoundedText& line) {
    return loop_ == Loop::avx ? translate_avx(state, line) : translate_baseline(state, line);
  }

 private:
  FastPathEnd translate_baseline(encoder::EncoderState& state, BoundedText& line);
  FastPathEnd translate_avx(encoder::EncoderState& state, BoundedText& line);
  template <Loop FORM>
  FastPathEnd translate_here(encoder::EncoderState& state, BoundedText& line);
  template <Loop FORM>
  bool translate_lines(textio::BufferedLines& lines, textio::BufferRoom& room, encoder::RecordValues& values);
  // Something waits that the general path's next check would stop on.
  [[nodiscard]] bool check_would_stop() const {
    return context_.pending_failure() != 0 || context_.calls().platform().break_requested();
  }

  textio::StreamContext& context_;
  textio::SourceStream& source_;
  textio::CodeStream& code_;
  Loop loop_ = Loop::baseline;
};

}  // namespace triplet::app
