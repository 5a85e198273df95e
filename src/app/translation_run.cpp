#include "translation_run.h"

#include <algorithm>

#include "textio/text_stream.h"

namespace triplet::app {
namespace {

constexpr std::array<std::string_view, 9> SITE_LOCATIONS{
    "0000:0001", "0000:0002", "0000:0003", "0000:0004", "0000:0005",
    "0000:0006", "0000:0007", "0000:0008", "0000:0009",
};

BoundedText parameter(int argc, const char* const* argv, int index) {
  if (index >= argc || argv[index] == nullptr) return {};
  return BoundedText(std::string_view(argv[index]));
}

// The run-wide values and the three ways out of the run.
class TranslationRun {
 public:
  explicit TranslationRun(Platform& platform)
      : platform_(platform), context_(platform), source_(context_), code_(context_) {}

  [[noreturn]] void run(const BoundedText& source_name, const BoundedText& code_name) {
    platform_.watch_for_break();
    source_.bind_name(source_name);
    code_.bind_name(code_name);

    code_.create_for_writing(&source_);
    check_io(CheckSite::create_code);
    source_.open_for_reading();
    check_io(CheckSite::open_source);
    source_.read_line(line_);
    check_io(CheckSite::read_header);
    code_.write_text(line_);
    code_.write_line_end();
    check_io(CheckSite::write_header);

    for (;;) {
      const bool finished = source_.at_end();
      check_io(CheckSite::test_end);
      if (finished) break;
      source_.read_line(line_);
      check_io(CheckSite::read_line);
      const CodeRecord record = make_code_record(encoder::translate_line(line_, state_));
      code_.write_text(record);
      code_.finish_write();
      check_io(CheckSite::write_record);
    }

    source_.close_stream();
    check_io(CheckSite::close_source);
    code_.close_stream();
    check_io(CheckSite::close_code);
    platform_.end_process(0);
  }

 private:
  // With a failure and a break both pending, the failure is reported: once a
  // break waits no call is made, so the failed call began before it.
  void check_io(CheckSite site) {
    const std::uint16_t failure = context_.pending_failure();
    if (failure != 0) stop_with_error(failure, site);
    if (platform_.break_requested()) stop_on_break();
  }

  // The stop is under way: a break from here on has nothing left to end.
  void close_both_streams() {
    platform_.clear_break();
    source_.close_stream();
    code_.close_stream();
  }

  [[noreturn]] void stop_with_error(std::uint16_t code, CheckSite site) {
    close_both_streams();
    write_report(failure_report(code, site));
    platform_.end_process(code & 0xFF);
  }

  [[noreturn]] void stop_on_break() {
    close_both_streams();
    platform_.end_process(BREAK_EXIT_STATUS);
  }

  // Straight to standard output, past the code stream; a report that cannot
  // be written changes nothing.
  void write_report(const std::array<std::uint8_t, REPORT_LENGTH>& report) {
    std::size_t written = 0;
    while (written < report.size()) {
      const long result = platform_.write_bytes(Platform::STANDARD_OUTPUT, report.data() + written,
                                                report.size() - written);
      if (result == Platform::INTERRUPTED) continue;
      if (result <= 0) return;
      written += static_cast<std::size_t>(result);
    }
  }

  Platform& platform_;
  textio::StreamContext context_;
  textio::TextStream source_;
  textio::TextStream code_;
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

void run_translation(Platform& platform, int argc, const char* const* argv) {
  TranslationRun run(platform);
  run.run(parameter(argc, argv, 1), parameter(argc, argv, 2));
}

}  // namespace triplet::app
