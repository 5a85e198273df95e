#include "translation_run.h"

#include <algorithm>
#include <optional>

#include "textio/code_stream.h"
#include "textio/source_stream.h"

namespace triplet::inline v1::app {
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

// The way to the system that the streams share, made before them.
struct RunContext {
  explicit RunContext(Platform& platform) : platform_(platform), context_(platform) {}
  Platform& platform_;
  textio::StreamContext context_;
};

// Where a step of the text stands among the run's nine checks.
constexpr CheckSite site_of(core::TextStep step) {
  switch (step) {
    case core::TextStep::read_header: return CheckSite::read_header;
    case core::TextStep::write_header: return CheckSite::write_header;
    case core::TextStep::test_end: return CheckSite::test_end;
    case core::TextStep::read_line: return CheckSite::read_line;
    case core::TextStep::write_record: return CheckSite::write_record;
  }
  return CheckSite::read_line;
}

// The run's checks, which the core is handed and the run makes between its
// own steps too: whether a failure or a break waits, and the run's end
// where one does, with the report and the streams closed.
class RunChecks {
 public:
  using Stop = app::Stop;

  explicit RunChecks(RunContext& run) : platform_(run.platform_), context_(run.context_) {}
  // The streams that a stop closes, once the core that holds them is made.
  void close_at_stop(textio::SourceStream& source, textio::CodeStream& code) {
    source_ = &source;
    code_ = &code;
  }

  // A failure or a break waits: both read, one branch.
  [[nodiscard]] bool must_stop() const {
    return (static_cast<unsigned>(context_.pending_failure()) | static_cast<unsigned>(platform_.breaks())) != 0;
  }
  [[nodiscard]] Stop stop_at(core::TextStep step) { return stop_at(site_of(step)); }
  // The stop that must_stop() found, at `site`. With a failure and a break
  // both pending, the failure is reported: once a break waits no call is
  // made, so the failed call began before it.
  [[gnu::noinline, gnu::cold]] RunEnd stop_at(CheckSite site) {
    const std::uint16_t failure = context_.pending_failure();
    return failure != 0 ? stop_with_error(failure, site) : stop_on_break();
  }

 private:
  // Every byte held still goes out, even after a break; only a further
  // break gives up on a write that waits (SystemCalls).
  void close_both_streams() {
    source_->close_stream();
    code_->close_stream();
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
    const HandleInfo source = source_->target();
    for (const int handle : {Platform::STANDARD_OUTPUT, Platform::STANDARD_ERROR}) {
      if (one_stored_file(platform_.query_handle(handle), source)) continue;
      context_.calls().write(handle, report.data(), report.size(), true);
      return;
    }
  }

  Platform& platform_;
  textio::StreamContext& context_;
  textio::SourceStream* source_ = nullptr;
  textio::CodeStream* code_ = nullptr;
};

// The run-wide values, the streams, the checks and the core they are
// handed to, and the three ways out of the run.
class TranslationRun : private RunContext {
 public:
  explicit TranslationRun(Platform& platform)
      : RunContext(platform), core_(context_, context_, RunChecks(*this), common::chosen_line_loop()),
        source_(core_.source()), code_(core_.code()), checks_(core_.checks()) {
    checks_.close_at_stop(source_, code_);
  }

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
    if (const Stop stop = core_.translate_text()) return *stop;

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

  [[nodiscard]] Stop check_io(CheckSite site) {
    if (checks_.must_stop()) [[unlikely]] return checks_.stop_at(site);
    return {};
  }

  core::TextTranslation<textio::SourceStream, textio::CodeStream, RunChecks> core_;
  textio::SourceStream& source_;  // the core's streams and checks
  textio::CodeStream& code_;
  RunChecks& checks_;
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
  std::copy(textio::LINE_END.begin(), textio::LINE_END.end(), out);
  return report;
}

RunEnd run_translation(Platform& platform, int argc, const char* const* argv) {
  TranslationRun run(platform);
  return run.run(parameter(argc, argv, 1), parameter(argc, argv, 2));
}

}  // namespace triplet::inline v1::app
