// One run of the translator: bind the two streams, copy the header line,
// write one code record for every instruction line, and give the exit status
// the process is to end with (main ends it). A failed file operation or a
// console break ends the run early.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/text_translation.h"
#include "platform/platform.h"
#include "run_end.h"

namespace triplet::inline v1::app {

// The shared types, and the one layer that reaches the system.
using namespace common;
using namespace platform;

inline constexpr std::uint8_t BREAK_EXIT_STATUS = 255;
inline constexpr std::size_t REPORT_LENGTH = 33;

// Each site's fixed location, as the failure report shows it.
std::string_view site_location(CheckSite site);

// "Runtime error NNN at SSSS:OOOO." CR LF, for the low eight bits of `code`.
std::array<std::uint8_t, REPORT_LENGTH> failure_report(std::uint16_t code, CheckSite site);

// The whole run, with parameters as the platform hands them (argv[0] is the
// program). Both streams are closed when it returns; ending the process is
// the caller's.
[[nodiscard]] RunEnd run_translation(Platform& platform, int argc, const char* const* argv);

}  // namespace triplet::inline v1::app
