// What the run's core asks of the streams it translates between, and of
// the checks it is handed, written as the concepts that each one satisfies
// and the compiler checks: the program's streams over the system's handles
// (textio/source_stream.h, textio/code_stream.h) with the program's checks,
// and the library's over the caller's memory (textio/memory_streams.h),
// where nothing is checked.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>

#include "common/bounded_text.h"
#include "textio/buffer_room.h"
#include "textio/buffered_lines.h"

namespace triplet::inline v1::core {

using common::BoundedText;

// The places in the text where the core asks its checks whether to stop:
// after the header line's read and its write, after each end test, and
// after each instruction line's read and its record's write.
enum class TextStep : std::uint8_t { read_header, write_header, test_end, read_line, write_record };

// A source of lines. The general path reads each line whole, cut to 255
// bytes (read_line), after an end test that consumes nothing (at_end, true
// at the end of the text or in front of Ctrl-Z). The fast stage takes the
// whole lines that lie in its buffer (buffered_lines), hands back where it
// stopped (consume), and has the source read on past a cut line (which then
// goes on into what the read brings, or is read whole into `line`:
// read_cut_line) or past an emptied buffer (read_drained). Whether a text
// byte waits in the buffer tells the stage's end test from a line's read.
template <class Source>
concept LineSource = requires(Source& source, BoundedText& line, textio::BufferedLines& lines) {
  source.read_line(line);
  { source.at_end() } -> std::same_as<bool>;
  { source.text_waits_in_buffer() } -> std::same_as<bool>;
  { source.buffered_lines() } -> std::same_as<textio::BufferedLines>;
  source.consume(lines);
  { source.read_cut_line(lines, line) } -> std::same_as<textio::ReadPast>;
  { source.read_drained(lines) } -> std::same_as<textio::ReadPast>;
};

// A sink of code. The general path writes the header line and each record
// (write_text, write_line_end) and ends each record's write (finish_write:
// a device writes it at once). The fast stage puts records into the room
// left in its buffer (buffer_room, none where a device or a failure allows
// none), hands back where it got to (commit), and has a full buffer
// written, the bytes that ran past its end beginning it anew
// (write_out_full).
template <class Code>
concept CodeSink = requires(Code& code, std::span<const std::uint8_t> bytes, textio::BufferRoom room) {
  code.write_text(bytes);
  code.write_line_end();
  code.finish_write();
  { code.buffer_room() } -> std::same_as<textio::BufferRoom>;
  code.commit(room);
  { code.write_out_full(room) } -> std::same_as<textio::BufferRoom>;
};

// The checks a core is handed: whether the run must stop (a failure or a
// break waits), and the stop itself at a step of the text. Stop is empty
// (false) while the run goes on, and what the run ends with otherwise.
template <class Checks>
concept TextChecks = requires(Checks& checks, TextStep step) {
  typename Checks::Stop;
  { checks.must_stop() } -> std::same_as<bool>;
  { checks.stop_at(step) } -> std::same_as<typename Checks::Stop>;
  requires std::constructible_from<bool, typename Checks::Stop>;
};

// The checks of a translation where nothing can fail and no break comes:
// none ever stops it, and the compiler leaves them out.
struct NeverStop {
  struct Stop {
    constexpr explicit operator bool() const { return false; }
  };
  static constexpr bool must_stop() { return false; }
  static constexpr Stop stop_at(TextStep /*step*/) { return {}; }
};

}  // namespace triplet::inline v1::core
