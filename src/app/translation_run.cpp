#include "translation_run.h"

#include <algorithm>
#include <optional>

#include "fast_stage.h"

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

// What names the stored bytes a handle reaches: a regular file or a FIFO by
// its device and inode, a loop device by the file behind it, and any other
// block device by the device itself, whichever node names it. Character
// devices and sockets are streams, not stored bytes: `/dev/tty` or
// `/dev/null` twice is fine.
struct StoredBytes {
  bool whole_device = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const StoredBytes&) const = default;
};

std::optional<StoredBytes> stored_bytes(const HandleInfo& info) {
  if (!info.known) return std::nullopt;
  if (info.backed_by_file) return StoredBytes{.device = info.backing_device, .inode = info.backing_inode};
  if (info.block_device) return StoredBytes{.whole_device = true, .device = info.raw_device};
  if (info.regular_file || info.fifo) return StoredBytes{.device = info.device, .inode = info.inode};
  return std::nullopt;
}

// Both handles reach bytes that creating the code file would empty, or
// writing it would overwrite, before they are read.
bool one_stored_file(const HandleInfo& first, const HandleInfo& second) {
  const std::optional<StoredBytes> bytes = stored_bytes(first);
  return bytes && bytes == stored_bytes(second);
}

// A check's outcome: empty while the run goes on, the run's end once it stops.
using Stop = std::optional<RunEnd>;

// The run-wide values and the three ways out of the run.
class TranslationRun {
 public:
  explicit TranslationRun(Platform& platform)
      : platform_(platform), context_(platform), source_(context_), code_(context_),
        line_loop_(TRIPLET_AVX_DISPATCH && platform.offers_avx_loop() ? LineLoop::avx : LineLoop::baseline) {}

  // Every check returns the run's end when it stops the run, and each
  // caller hands that end straight back.
  RunEnd run(const char* source_name, const char* code_name) {
    platform_.hold_closed_standard_handles();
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

    // The build's choice of path: every instruction line by the general path,
    // or those that lie in the buffer through the fast stage.
    if (const Stop stop = FAST_PATH ? translate_with_fast_stage() : translate_line_by_line()) return *stop;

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
  [[nodiscard]] Stop read_and_translate_line() {
    source_.read_line(line_);
    return translate_line_in_hand();
  }

  // The line just read into line_: its read checked, then translated and written.
  [[nodiscard]] Stop translate_line_in_hand() {
    if (const Stop stop = check_io(CheckSite::read_line)) return stop;
    code_.write_text(make_code_record(encoder::translate_line(line_, state_)));
    code_.finish_write();
    return check_io(CheckSite::write_record);
  }

  // The instruction lines, each in turn: the end test, then the line read,
  // translated and written, every step checked. Empty once the test is true.
  [[nodiscard]] Stop translate_line_by_line() {
    for (;;) {
      const bool finished = source_.at_end();
      if (const Stop stop = check_io(CheckSite::test_end)) return stop;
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

  // The same lines, those that lie in the source buffer translated there by
  // the fast stage. While it runs, the end test would make no call and be
  // false, and its check would find nothing, so it is made only where the
  // stage's lines run out, and not again after a read that found the end.
  [[nodiscard]] Stop translate_with_fast_stage() {
    for (;;) {
      const AfterStage after = line_loop_ == LineLoop::avx ? fast_lines_avx() : fast_lines_baseline();
      Stop stop;
      switch (after) {
        case AfterStage::stop_after_write: return stop_at(CheckSite::write_record);
        case AfterStage::stop_after_read: return stop_at(CheckSite::read_line);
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
          stop = check_io(CheckSite::test_end);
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
    encoder::RecordValues values = encoder::record_values(state_);
    textio::BufferedLines lines = source_.buffered_lines();
    AfterStage after = AfterStage::drained;
    for (;;) {
      const StageEnd end = translate_buffered_lines<FORM>(lines, room, values);
      if (end == StageEnd::buffer_full) {
        room = code_.write_out_full(room);
        if (!must_stop()) [[likely]] continue;
        after = AfterStage::stop_after_write;
        break;
      }
      if (end != StageEnd::line_cut && end != StageEnd::drained) {
        after = end == StageEnd::text_ended ? AfterStage::drained : AfterStage::general_line;
        break;
      }
      const textio::SourceStream::ReadPast past =
          end == StageEnd::line_cut ? source_.read_cut_line(lines, line_) : source_.read_drained(lines);
      if (past == textio::SourceStream::ReadPast::joined) {  // the lines go on in the refilled buffer
        if (!must_stop()) [[likely]] continue;
        after = AfterStage::stop_after_read;
        break;
      }
      if (past == textio::SourceStream::ReadPast::text_ended) after = AfterStage::text_ended;
      if (past == textio::SourceStream::ReadPast::read_whole) after = AfterStage::read_whole;
      break;
    }
    // A read that brought nothing has taken the window back (one that was
    // not made leaves it where it was).
    if (after != AfterStage::read_whole && after != AfterStage::text_ended) source_.consume(lines);
    code_.commit(room);
    state_ = encoder::encoder_state(values);
    return after;
  }

  [[nodiscard]] Stop check_io(CheckSite site) {
    if (must_stop()) [[unlikely]] return stop_at(site);
    return {};
  }
  // A failure or a break waits: both read, one branch.
  [[nodiscard]] bool must_stop() const {
    return (static_cast<unsigned>(context_.pending_failure()) | static_cast<unsigned>(platform_.breaks())) != 0;
  }
  // The stop that must_stop() found, at `site`. With a failure and a break
  // both pending, the failure is reported: once a break waits no call is
  // made, so the failed call began before it.
  [[gnu::noinline, gnu::cold]] RunEnd stop_at(CheckSite site) {
    const std::uint16_t failure = context_.pending_failure();
    return failure != 0 ? stop_with_error(failure, site) : stop_on_break();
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
  // own writes are; a report that cannot be written changes nothing. Where
  // standard output is the source itself (`triplet a >> a`), the report goes
  // to standard error, so that the source keeps its bytes; where that is the
  // source too, nowhere.
  void write_report(const std::array<std::uint8_t, REPORT_LENGTH>& report) {
    const HandleInfo source = source_.target();
    for (const int handle : {Platform::STANDARD_OUTPUT, Platform::STANDARD_ERROR}) {
      if (one_stored_file(platform_.query_handle(handle), source)) continue;
      context_.calls().write(handle, report.data(), report.size(), true);
      return;
    }
  }

  Platform& platform_;
  textio::StreamContext context_;
  textio::SourceStream source_;
  textio::CodeStream code_;
  LineLoop line_loop_;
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
