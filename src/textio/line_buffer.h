// LineBuffer: a source's lines out of a buffer that its input refills, as
// split_line splits them, whatever the input is: the program's handle
// (SourceStream) or a caller's ByteSource (ByteSourceLines). Lines that lie
// whole in the buffer can also be taken where they lie (BufferedLines). What
// a split keeps of a line that the buffer's end cuts goes just in front of
// where the next read lands, to be joined by it. A terminal's bytes are
// expanded as they land: each Enter (LF) becomes the CR LF it stands for.
//
// The input is the class built on this one (Input), which offers:
// - read_input(into, count): a read of up to `count` bytes, as a
//   CallOutcome; a failed read leaves its failure for input_failed();
// - input_readable(): the input is open and no failure waits;
// - input_failed(): a failure waits, and nothing more is read;
// - may_read(): for the line-by-line path, the same as input_readable(),
//   and where the input was never opened, that failure left waiting;
// - line_buffer_data(): the buffer's bytes and places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "buffered_lines.h"
#include "common/bounded_text.h"
#include "common/byte_block.h"
#include "line_split.h"
#include "system_calls.h"
#include "text_stream.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::textio {

using common::BoundedText;

// The bytes a buffer of lines has read but not yet handed out: what its
// source has consumed is what was read less these.
inline std::size_t buffered_bytes(const detail::LineBufferData& data) { return data.end - data.position; }
// What a terminal's expansion has made of the bytes read so far, in bytes:
// the CRs put in front of its LFs, less the bytes read that wait to be
// expanded. 0 for any other source: every byte read lands as it is.
inline std::int64_t terminal_expansion_of(const detail::LineBufferData& data) {
  return static_cast<std::int64_t>(data.terminal_crs) -
         static_cast<std::int64_t>(data.terminal_end - data.terminal_position);
}

// The buffer's bytes and places are the input's, so that an input may keep
// them where its owner wants them: the program's stream in its first base,
// the library's reader in the state its public class holds.
template <class Input>
class LineBuffer {
 public:
  // How the last line read_line gave ended: the public type itself.
  using LineEnded = ::triplet::LineEnd;

  // The next line without its line end, cut to 255 bytes; the rest of the line
  // and its line end are consumed.
  void read_line(BoundedText& line) {
    BufferedLines lines = checked_lines();
    if (!read_short_line(lines, line)) read_line_slowly(line);
  }
  [[nodiscard]] LineEnded last_line_end() const { return d().last_line_end; }
  // True at the physical end or in front of Ctrl-Z; consumes nothing.
  bool at_end() {
    if (d().position < d().end && input().input_readable()) return ends_text(d().buffer[d().position]);
    return at_end_slowly();
  }
  // True when the buffer holds a byte of text, so that at_end is false
  // without a read.
  [[nodiscard]] bool text_waits_in_buffer() const {
    return d().position < d().end && !ends_text(d().buffer[d().position]) && input().input_readable();
  }

  // The whole lines in the buffer, to be taken and then handed back to
  // consume(), read_cut_line() or read_drained(). None while a failure is
  // pending or the input is not open for reading.
  [[nodiscard]] BufferedLines buffered_lines() const {
    const BufferedLines checked = checked_lines();
    return lines_between(checked.next(), checked.end());
  }
  void consume(const BufferedLines& lines) {
    d().position = static_cast<std::size_t>(lines.next() - d().buffer.data());
  }
  // Consume `lines` (once take() has said false) and make the read that the
  // general path would make next. On `joined`, the read brought bytes and
  // `lines` become the refilled buffer's. `none`, and no call, for a
  // terminal, whose reads the general path makes.
  // - The buffer ends inside a short line (the split needs more, and keeps
  //   all of it): the line's bytes move to just in front of where the read
  //   lands, so that the line goes on into what it brings. `read_whole`
  //   when the read brought nothing: the line is then read whole into
  //   `line`, as read_line would read it.
  ReadPast read_cut_line(BufferedLines& lines, BoundedText& line) {
    consume(lines);
    if (d().terminal) return ReadPast::none;
    const std::size_t kept = d().end - d().position;
    keep_in_front(kept);
    if (!read_behind(kept)) return read_cut_line_whole(line);
    lines = refilled_lines();
    return ReadPast::joined;
  }
  // - No byte is left: the end test's read. `text_ended` when it brought
  //   none (the input ended, the read failed or met a break): the end test
  //   is then true, and is not made again. `none` also when no read may be
  //   made (a failure waits, or the input is not open for reading).
  ReadPast read_drained(BufferedLines& lines) {
    consume(lines);
    if (d().terminal || !input().input_readable()) return ReadPast::none;
    if (!read_behind(0)) return ReadPast::text_ended;
    lines = refilled_lines();
    return ReadPast::joined;
  }

 protected:
  LineBuffer() = default;
  ~LineBuffer() = default;
  LineBuffer(const LineBuffer&) = default;
  LineBuffer& operator=(const LineBuffer&) = default;

  // An empty buffer for an input just opened, read as a terminal or not.
  void start_reading(bool terminal) {
    d().position = d().end = 0;
    d().terminal_position = d().terminal_end = 0;
    d().terminal_crs = 0;
    d().terminal_ended = false;
    d().terminal = terminal;
  }

 private:
  Input& input() { return static_cast<Input&>(*this); }
  [[nodiscard]] const Input& input() const { return static_cast<const Input&>(*this); }
  detail::LineBufferData& d() { return input().line_buffer_data(); }
  [[nodiscard]] const detail::LineBufferData& d() const { return input().line_buffer_data(); }

  // Most lines are short and lie in the buffer whole, with the byte behind
  // their CR: such a line is taken in one step. False, with nothing consumed,
  // for any other.
  bool read_short_line(BufferedLines& lines, BoundedText& line) {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (!lines.take(bytes, length)) return false;
    line.clear();
    std::memcpy(line.end_for_copy(), bytes, SHORT_LINE);
    line.grow(length);
    consume(lines);
    d().last_line_end = cr_line_end(static_cast<std::size_t>(lines.next() - (bytes + length)));
    return true;
  }
  // The whole lines in the buffer, every one taken checked.
  [[nodiscard]] BufferedLines checked_lines() const {
    const std::uint8_t* const next = d().buffer.data() + d().position;
    return {next, next, input().input_readable() ? d().buffer.data() + d().end : next};
  }
  // The lines from `next` to `end`, those far enough from it and from any
  // Ctrl-Z taken unchecked.
  [[nodiscard]] BufferedLines lines_between(const std::uint8_t* next, const std::uint8_t* end) const {
    // Lines start unchecked up to SHORT_LINE + 1 bytes before the last byte
    // or a Ctrl-Z, whichever comes first.
    const std::uint8_t* const mark =
        d().may_hold_end_mark ? find_end_mark(next, static_cast<std::size_t>(end - next)) : nullptr;
    return BufferedLines::up_to(next, mark != nullptr ? mark : end - 1, end);
  }
  // Those of a buffer that a read has just refilled.
  [[nodiscard]] BufferedLines refilled_lines() const {
    return lines_between(d().buffer.data() + d().position, d().buffer.data() + d().end);
  }
  // The `kept` bytes at the buffer's end, from d().position on, moved to just
  // in front of READ_AT.
  void keep_in_front(std::size_t kept) {
    static_assert(CARRIED_BYTES == ByteBlock::SIZE, "kept bytes move as one block");
    // Loaded whole: the two places may overlap.
    ByteBlock(d().buffer.data() + d().position).store(d().buffer.data() + READ_AT - kept);
  }
  // The read behind the `kept` bytes in front of READ_AT, for an input that
  // is not a terminal: true when it brought a byte.
  bool read_behind(std::size_t kept) {
    const CallOutcome got = input().read_input(d().buffer.data() + READ_AT, STREAM_BUFFER_SIZE);
    // Set after the call, so that the values stay in registers across it.
    d().position = READ_AT - kept;
    d().end = READ_AT + (got.failure == 0 && !got.interrupted ? static_cast<std::size_t>(got.value) : 0);
    // Kept bytes are a cut line's, which holds no Ctrl-Z; the blocks looked
    // at may reach past what the read brought, which can only say "may".
    constexpr std::size_t BLOCKS = STREAM_BUFFER_SIZE / ByteBlock::SIZE;
    d().may_hold_end_mark = blocks_may_end_text<BLOCKS>(d().buffer.data() + READ_AT);
    return d().end != READ_AT;
  }
  // The same for any input (none in the buffer when it is empty).
  bool refill(std::size_t kept) {
    if (!d().terminal) return read_behind(kept);
    d().position = READ_AT - kept;
    d().end = READ_AT;
    fill_from_terminal();
    d().may_hold_end_mark = true;
    return d().end != READ_AT;
  }
  void fill_from_terminal() {
    if (d().terminal_position == d().terminal_end) {
      if (d().terminal_ended) return;
      const CallOutcome got = input().read_input(d().terminal_bytes.data(), STREAM_BUFFER_SIZE);
      d().terminal_position = 0;
      d().terminal_end = got.failure == 0 && !got.interrupted ? static_cast<std::size_t>(got.value) : 0;
      d().terminal_ended = got.failure == 0 && !got.interrupted && got.value == 0;
    }
    // What does not fit waits for the next refill.
    constexpr std::size_t FULL = READ_AT + STREAM_BUFFER_SIZE;
    const std::size_t waiting = d().terminal_end - d().terminal_position;
    const TerminalExpansion done = expand_terminal_bytes(d().terminal_bytes.data() + d().terminal_position, waiting,
                                                         d().buffer.data() + d().end, FULL - d().end);
    d().terminal_position += done.taken;
    d().end += done.put;
    d().terminal_crs += done.crs;
  }
  // Any line that read_short_line does not take.
  void read_line_slowly(BoundedText& line) {
    line.clear();
    d().last_line_end = LineEnded::end_of_input;
    if (input().may_read()) collect_line(line, false);
  }
  // The `kept` bytes of a cut line once the read behind them brought
  // nothing; out of the way of the reads that bring bytes.
  [[gnu::noinline]] ReadPast read_cut_line_whole(BoundedText& line) {
    line.clear();
    collect_line(line, true);
    return ReadPast::read_whole;
  }
  // Collects the line that starts at d().position into `line`, split by split,
  // reading where a split needs more. `last`: the read behind the buffered
  // bytes brought nothing.
  void collect_line(BoundedText& line, bool last) {
    // Set once the source gave nothing in the middle of the line: its bytes
    // are those collected, and the rest, up to its end, is passed over.
    bool settled = false;
    for (;;) {
      const std::uint8_t* const window = d().buffer.data() + d().position;
      const LineSplit split = split_line(window, d().buffer.data() + d().end, last);
      if (!settled) line.append({window, split.length});  // up to 255 bytes; the rest is cut
      d().position += split.consumed;
      d().last_line_end = line_end_of(split);
      if (split.met == LineSplit::Met::needs_more) {
        keep_in_front(split.kept);
        last = !refill(split.kept);
        continue;
      }
      if (split.met != LineSplit::Met::window_end || settled || line.full() || input().input_failed()) return;
      // A read that brought nothing does not end a line whose bytes are still
      // being collected: the next one is made, and only a second empty read
      // ends it.
      settled = true;
      last = !refill(0);
    }
  }
  bool at_end_slowly() {
    if (!input().may_read()) return true;
    if (d().position == d().end && !refill(0)) return true;
    return ends_text(d().buffer[d().position]);
  }

  // Where every read lands (a terminal's bytes once they are expanded):
  // behind room for the bytes a split keeps, which go just in front of it,
  // and aligned, so that the look for Ctrl-Z compares the read's blocks
  // where they lie.
  static constexpr std::size_t READ_AT = CARRIED_BYTES;
  static_assert(READ_AT % ByteBlock::ALIGNMENT == 0);
  static_assert(alignof(detail::LineBufferData) % ByteBlock::ALIGNMENT == 0);
};

}  // namespace triplet::inline v1::textio
