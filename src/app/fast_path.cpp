#include "fast_path.h"

#include <array>

#include "common/byte_block.h"
#include "encoder/short_line.h"

namespace triplet::app {
namespace {

std::array<std::uint8_t, 3> record_of(const encoder::RecordValues& values) {
  return {static_cast<std::uint8_t>(values.operation_code), values.operand1, values.operand2};
}

}  // namespace

FastPath::FastPath(textio::StreamContext& context, textio::SourceStream& source, textio::CodeStream& code)
    : context_(context), source_(source), code_(code) {
#if TRIPLET_AVX_DISPATCH
  // The AVX check takes in the system's support for the AVX registers.
  if (__builtin_cpu_supports("avx") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
    loop_ = Loop::avx;
  }
#endif
}

// The lines the window holds, while none of their records' writes leaves
// something for a check: false when one does. A full buffer goes out as soon
// as it is full, between one line and the next. Inlined, so that the window,
// the room and the values stay in registers.
template <FastPath::Loop FORM>
[[gnu::always_inline]] inline bool FastPath::translate_lines(textio::BufferedLines& lines, textio::BufferRoom& room,
                                                             encoder::RecordValues& values) {
  const auto put_record = [&]() {
    if (!room.fills_with(record_of(values))) [[likely]] return true;
    room = code_.write_out_full(room);
    return !check_would_stop();
  };
  std::size_t length = 0;
  while (lines.unchecked()) {
    const std::uint8_t* const bytes = lines.next();
    const ByteBlock block(bytes);
    if (!lines.take_unchecked<FORM == Loop::avx>(block, length)) break;
    encoder::translate_short_line(block, bytes, length, values);
    if (!put_record()) return false;
  }
  const std::uint8_t* bytes = nullptr;
  while (lines.take(bytes, length)) {
    encoder::translate_short_line(ByteBlock(bytes), bytes, length, values);
    if (!put_record()) return false;
  }
  return true;
}

// Each form is a function of its own, so that its loops get the registers to
// themselves; the body is the same.
[[gnu::noinline]] FastPathEnd FastPath::translate_baseline(encoder::EncoderState& state, BoundedText& line) {
  return translate_here<Loop::baseline>(state, line);
}

#if TRIPLET_AVX_DISPATCH
[[gnu::noinline, gnu::target("avx,bmi,bmi2")]] FastPathEnd FastPath::translate_avx(encoder::EncoderState& state,
                                                                             BoundedText& line) {
  return translate_here<Loop::avx>(state, line);
}
#else
FastPathEnd FastPath::translate_avx(encoder::EncoderState& state, BoundedText& line) {
  return translate_baseline(state, line);
}
#endif

template <FastPath::Loop FORM>
[[gnu::always_inline]] inline FastPathEnd FastPath::translate_here(encoder::EncoderState& state, BoundedText& line) {
  if constexpr (!FAST_PATH) return FastPathEnd::line_waits;
  textio::BufferRoom room = code_.buffer_room();
  if (!room.writable()) return source_.text_waits_in_buffer() ? FastPathEnd::line_waits : FastPathEnd::drained;

  // Locals the loops keep in registers; the members stay in memory.
  encoder::RecordValues values = encoder::record_values(state);
  textio::BufferedLines lines = source_.buffered_lines();
  FastPathEnd end = FastPathEnd::drained;
  for (;;) {
    if (!translate_lines<FORM>(lines, room, values)) {
      source_.consume(lines);
      end = FastPathEnd::record_written;
      break;
    }
    // A line cut by the buffer's end, or no byte left: once the read that
    // the general path would make next brought bytes, the lines go on from
    // the buffer's front; a read that a break met hands back. No failure
    // waits then: none did before, and the read brought bytes.
    const textio::SourceStream::ReadPast past = source_.read_past(lines, line);
    if (past == textio::SourceStream::ReadPast::read_whole) end = FastPathEnd::line_in_hand;
    if (past == textio::SourceStream::ReadPast::text_ended) end = FastPathEnd::text_ended;
    if (past != textio::SourceStream::ReadPast::joined || context_.calls().platform().break_requested()) break;
  }
  state = encoder::encoder_state(values);
  code_.commit(room);
  if (end == FastPathEnd::drained && source_.text_waits_in_buffer()) end = FastPathEnd::line_waits;
  return end;
}

}  // namespace triplet::app
