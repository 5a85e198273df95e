#include "translation_run.h"

#include <algorithm>
#include <optional>

#include "fast_path.h"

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
        fast_path_(context_, source_, code_) {}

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

    for (;;) {
      bool ended = false;
      if (const Stop stop = translate_waiting_lines(ended)) return *stop;
      const bool finished = ended || source_.at_end();
      if (const Stop stop = check_io(CheckSite::test_end)) return *stop;
      if (finished) break;
      // An end test that is false leaves text in the buffer, where the fast
      // path takes the next line.
      if constexpr (!FAST_PATH) {
        if (const Stop stop = read_and_translate_line()) return *stop;
      }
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

  // The lines whose text is already in the source buffer, and those that
  // come to with a read made for a cut line. While the fast path runs, at_end
  // makes no call and is false, and its check finds nothing: no call is made
  // but those the fast path hands back after, when a check would stop.
  // `ended` is set when the fast path made the end test's read, and the
  // test is true.
  [[nodiscard]] Stop translate_waiting_lines(bool& ended) {
    if constexpr (!FAST_PATH) return {};
    for (;;) {
      Stop stop;
      switch (fast_path_.translate(state_, line_)) {
        case FastPathEnd::drained: return {};
        case FastPathEnd::text_ended: ended = true; return {};
        case FastPathEnd::line_waits: stop = read_and_translate_line(); break;
        case FastPathEnd::line_in_hand: stop = translate_line_in_hand(); break;
        case FastPathEnd::record_written: stop = check_io(CheckSite::write_record); break;
      }
      if (stop) return stop;
    }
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
  FastPath fast_path_;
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
