// The run's core on its own, over the memory streams, handed checks that
// stop it at the question a test names: the steps it asks about, in order,
// in the general form and in the fast stage's. Both stream pairs and both
// kinds of checks satisfy the concepts.
#include "core/text_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "textio/code_stream.h"
#include "textio/memory_streams.h"
#include "textio/source_stream.h"

namespace triplet::core {
namespace {

static_assert(LineSource<textio::SourceStream> && LineSource<textio::SpanSource>);
static_assert(CodeSink<textio::CodeStream> && CodeSink<textio::SpanCode>);
static_assert(TextChecks<NeverStop>);

// Checks that stop at their `stopping`-th question (from 0), with the step
// it was about as the stop.
struct StopAtQuestion {
  using Stop = std::optional<TextStep>;
  std::size_t stopping;
  std::size_t asked = 0;
  bool must_stop() { return asked++ == stopping; }
  static Stop stop_at(TextStep step) { return step; }
};
static_assert(TextChecks<StopAtQuestion>);

// The steps the core asks about for `text`, in order: the translation
// stopped at each question in turn.
std::vector<TextStep> steps_of(const std::string& text, LineLoop form) {
  const std::span<const std::uint8_t> source(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::vector<TextStep> steps;
  for (std::size_t question = 0; question < 100; ++question) {
    std::vector<std::uint8_t> code(64);
    TextTranslation<textio::SpanSource, textio::SpanCode, StopAtQuestion> core(
        source, std::span<std::uint8_t>(code), StopAtQuestion{question}, form);
    const std::optional<TextStep> stop = core.translate_text();
    if (!stop) return steps;
    steps.push_back(*stop);
  }
  ADD_FAILURE() << "the core never ended";
  return steps;
}

using enum TextStep;

// The general path asks after every step; the fast stage only where the run
// must act: after the header, and at the end test where its lines run out.
TEST(TextTranslation, AsksItsChecksAfterEveryStepThatMayFail) {
  const std::string text = "h\r\nadd 1\r\nsub\r\n";
  EXPECT_EQ(steps_of(text, LineLoop::general),
            (std::vector<TextStep>{read_header, write_header, test_end, read_line, write_record, test_end, read_line,
                                   write_record, test_end}));
  EXPECT_EQ(steps_of(text, LineLoop::baseline), (std::vector<TextStep>{read_header, write_header, test_end}));
  // A long line goes the general way, with its steps, in either form; the
  // stage, which has seen it, makes no end test in front of it.
  const std::string long_line = "h\r\n" + std::string(40, 'x') + "\r\n";
  EXPECT_EQ(steps_of(long_line, LineLoop::general),
            (std::vector<TextStep>{read_header, write_header, test_end, read_line, write_record, test_end}));
  EXPECT_EQ(steps_of(long_line, LineLoop::baseline),
            (std::vector<TextStep>{read_header, write_header, read_line, write_record, test_end}));
}

}  // namespace
}  // namespace triplet::core
