#include "translation_run.h"

#include <algorithm>
#include <optional>

#include "encoder/short_line.h"
#include "textio/code_stream.h"
#include "textio/source_stream.h"

namespace triplet::app {
namespace {

constexpr std::array<std::string_view, 9> SITE_LOCATIONS{
    "0000:0001", "0000:0002", "0000:0003", "0000:0004", "0000:0005",
    "0000:0006", "0000:0007", "0000:0008", "0000:0009",
};

// Names are used where the command line holds them, whole.
const char* parameter(int argc, const char* const* argv, int index) {
  if (index >= argc || argv[index] == nullptr) return "";
  return argv[index];
}

// Both handles reach one file that creating the code file would empty, or
// writing it would overwrite, before it is read: a regular file, a block
// device (by whichever node) or a FIFO. Character devices and sockets are
// streams, not stored bytes: `/dev/tty` or `/dev/null` twice is fine.
bool one_stored_file(const HandleInfo& first, const HandleInfo& second) {
  if (!first.known || !second.known) return false;
  if (first.block_device && second.block_device) return first.raw_device == second.raw_device;
  return (first.regular_file || first.fifo) && first.device == second.device && first.inode == second.inode;
}

// A check's outcome: empty while the run goes on, the run's end once it stops.
using Stop = std::optional<RunEnd>;

// The run-wide values and the three ways out of the run.
class TranslationRun {
 public:
  explicit TranslationRun(Platform& platform)
      : platform_(platform), context_(platform), source_(context_), code_(context_) {}

  // Every check returns the run's end when it stops the run, and each
  // caller hands that end straight back.
  RunEnd run(const char* source_name, const char* code_name) {
    platform_.watch_for_break();
    source_.bind_name(source_name);
    code_.bind_name(code_name);

    create_code_file();
    if (const Stop stop = check_io(CheckSite::create_code)) return *stop;
    open_source_file();
    if (const Stop stop = check_io(CheckSite::open_source)) return *stop;
    source_.read_line(line_);
    if (const Stop stop = check_io(CheckSite::read_header)) return *stop;
    code_.write_text(line_);
    code_.write_line_end();
    if (const Stop stop = check_io(CheckSite::write_header)) return *stop;

    for (;;) {
      if (const Stop stop = translate_waiting_lines()) return *stop;
      const bool finished = source_.at_end();
      if (const Stop stop = check_io(CheckSite::test_end)) return *stop;
      if (finished) break;
      if (const Stop stop = translate_next_line()) return *stop;
    }

    source_.close_stream();
    if (const Stop stop = check_io(CheckSite::close_source)) return *stop;
    code_.close_stream();
    if (const Stop stop = check_io(CheckSite::close_code)) return *stop;
    return {.status = 0};
  }

 private:
  // The code file is never the source by another name: a source that is
  // there is kept intact, before anything is created...
  void create_code_file() {
    if (one_stored_file(code_.target(), source_.target())) {
      context_.leave_pending(ACCESS_DENIED);
      return;
    }
    code_.create_for_writing();
  }

  // ... and one that the create itself made (a code name that did not exist,
  // reached by the source's name through a link) is found by the handles.
  void open_source_file() {
    source_.open_for_reading();
    if (context_.pending_failure() == 0 && one_stored_file(source_.opened(), code_.opened())) {
      context_.leave_pending(ACCESS_DENIED);
    }
  }

  // One instruction line, read, translated and written, each step checked.
  [[nodiscard]] Stop translate_next_line() {
    source_.read_line(line_);
    return translate_read_line();
  }

  [[nodiscard]] Stop translate_read_line() {
    if (const Stop stop = check_io(CheckSite::read_line)) return stop;
    code_.write_text(make_code_record(encoder::translate_line(line_, state_)));
    code_.finish_write();
    return check_io(CheckSite::write_record);
  }

  // What the fast path leaves to the general path.
  enum class FastPath : std::uint8_t {
    drained,       // no text is left in the source buffer: the end test comes next
    line_waits,    // a line the fast path does not take: long, cut at the buffer's end, or with a
                   // record that needs a write; the general path reads it
    line_in_hand,  // a read made for a cut line brought nothing more, and the line is read into
                   // line_: the checks that follow a read come next
  };

  // The lines whose text is already in the source buffer. While it is, at_end
  // makes no call and is false, and its check finds nothing: no call has been
  // made since the last check, and a break waiting is found by the next one.
  [[nodiscard]] Stop translate_waiting_lines() {
    if constexpr (!FAST_PATH) return {};
    for (;;) {
      Stop stop;
      switch (translate_buffered_lines()) {
        case FastPath::drained: return {};
        case FastPath::line_waits: stop = translate_next_line(); break;
        case FastPath::line_in_hand: stop = translate_read_line(); break;
      }
      if (stop) return stop;
    }
  }

  // The fast path: the lines that lie whole in the source buffer, or come to
  // with the one read that read_line would make for them, while the code
  // buffer has room for their records. No call but those reads is made, and
  // no check: a read that fails or brings nothing leaves its line in hand.
  [[nodiscard]] FastPath translate_buffered_lines() {
    encoder::EncoderState state = state_;  // a local the loop can keep in registers
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    FastPath outcome = FastPath::drained;
    textio::BufferRoom room = code_.buffer_room();
    std::size_t records = room.texts_that_fit(std::tuple_size_v<CodeRecord>);
    while (records != 0) {
      textio::BufferedLines lines = source_.buffered_lines();
      for (; records != 0 && lines.take(bytes, length); --records) {
        room.put(make_code_record(encoder::translate_short_line(bytes, length, state)));
      }
      source_.consume(lines);
      // A line cut by the buffer's end: once its read brought bytes, the line
      // is taken from the buffer's front, or read on the general path when it
      // is not whole there yet.
      if (records == 0 || !source_.holds_cut_line()) break;
      if (source_.complete_cut_line(line_) == textio::SourceStream::CutLine::read_whole) {
        outcome = FastPath::line_in_hand;
        break;
      }
    }
    state_ = state;
    code_.commit(room);
    if (outcome == FastPath::drained && source_.text_waits_in_buffer()) outcome = FastPath::line_waits;
    return outcome;
  }

  // With a failure and a break both pending, the failure is reported: once a
  // break waits no call is made, so the failed call began before it.
  [[nodiscard]] Stop check_io(CheckSite site) {
    const std::uint16_t failure = context_.pending_failure();
    if (failure != 0) [[unlikely]] return stop_with_error(failure, site);
    if (platform_.break_requested()) [[unlikely]] return stop_on_break();
    return {};
  }

  // Every byte held still goes out, even after a break; only a further
  // break gives up on a write that waits (SystemCalls).
  void close_both_streams() {
    source_.close_stream();
    code_.close_stream();
  }

  RunEnd stop_with_error(std::uint16_t code, CheckSite site) {
    close_both_streams();
    write_report(failure_report(code, site));
    return {.status = code & 0xFF};
  }

  RunEnd stop_on_break() {
    close_both_streams();
    return {.status = BREAK_EXIT_STATUS, .by_break = true};
  }

  // Straight to standard output, past the code stream, made as the stop's
  // own writes are; a report that cannot be written changes nothing.
  void write_report(const std::array<std::uint8_t, REPORT_LENGTH>& report) {
    context_.calls().write(Platform::STANDARD_OUTPUT, report.data(), report.size(), true);
  }

  Platform& platform_;
  textio::StreamContext context_;
  textio::SourceStream source_;
  textio::CodeStream code_;
  BoundedText line_;
  encoder::EncoderState state_;
};

}  // namespace

std::string_view site_location(CheckSite site) {
  return SITE_LOCATIONS[static_cast<std::size_t>(site) - 1];
}

std::array<std::uint8_t, REPORT_LENGTH> failure_report(std::uint16_t code, CheckSite site) {
  std::array<std::uint8_t, REPORT_LENGTH> report{};
  constexpr std::string_view PREFIX = "Runtime error ";
  constexpr std::string_view AT = " at ";
  const auto low = static_cast<std::uint8_t>(code & 0xFF);
  std::uint8_t* out = report.data();
  out = std::copy(PREFIX.begin(), PREFIX.end(), out);
  *out++ = static_cast<std::uint8_t>('0' + low / 100);
  *out++ = static_cast<std::uint8_t>('0' + low / 10 % 10);
  *out++ = static_cast<std::uint8_t>('0' + low % 10);
  out = std::copy(AT.begin(), AT.end(), out);
  const std::string_view location = site_location(site);
  out = std::copy(location.begin(), location.end(), out);
  *out++ = '.';
  *out++ = textio::CR;
  *out = textio::LF;
  return report;
}

CodeRecord make_code_record(const encoder::TranslatedLine& values) {
  return {static_cast<std::uint8_t>(values.operation_code + 1U),
          static_cast<std::uint8_t>(values.operand1 + 1U),
          static_cast<std::uint8_t>(values.operand2 + 1U)};
}

RunEnd run_translation(Platform& platform, int argc, const char* const* argv) {
  TranslationRun run(platform);
  return run.run(parameter(argc, argv, 1), parameter(argc, argv, 2));
}

}  // namespace triplet::app
