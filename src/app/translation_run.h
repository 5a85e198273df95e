// One run of the translator: bind the two streams, copy the header line,
// write one code record for every instruction line, and give the exit status
// the process is to end with (main ends it). A failed file operation or a
// console break ends the run early.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "encoder/encoder.h"
#include "platform/platform.h"

namespace triplet::app {

// The shared types, and the one layer that reaches the system.
using namespace common;
using namespace platform;

// The nine places where the run checks for a pending failure, in run order.
enum class CheckSite : std::uint8_t {
  create_code = 1,
  open_source,
  read_header,
  write_header,
  test_end,
  read_line,
  write_record,
  close_source,
  close_code,
};

inline constexpr std::uint8_t BREAK_EXIT_STATUS = 255;
inline constexpr std::size_t REPORT_LENGTH = 33;

// Each site's fixed location, as the failure report shows it.
std::string_view site_location(CheckSite site);

// "Runtime error NNN at SSSS:OOOO." CR LF, for the low eight bits of `code`.
std::array<std::uint8_t, REPORT_LENGTH> failure_report(std::uint16_t code, CheckSite site);

using CodeRecord = ::triplet::CodeRecord;  // the public type itself

// Each value plus 1, modulo 256.
CodeRecord make_code_record(const encoder::TranslatedLine& values);

// How a run ended: the exit status, and whether a break ended it, so that
// the process ends as that break's signal asks (Platform::end_after_break).
struct RunEnd {
  int status = 0;
  bool by_break = false;
};

// The whole run, with parameters as the platform hands them (argv[0] is the
// program). Both streams are closed when it returns; ending the process is
// the caller's.
[[nodiscard]] RunEnd run_translation(Platform& platform, int argc, const char* const* argv);

}  // namespace triplet::app
