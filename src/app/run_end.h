// How a run stops: the places where it checks, and the end it comes to.
#pragma once

#include <cstdint>
#include <optional>

namespace triplet::inline v1::app {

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

// How a run ended: the exit status, and whether a break ended it, so that
// the process ends as that break's signal asks (Platform::end_after_break).
struct RunEnd {
  int status = 0;
  bool by_break = false;
};

// A check's outcome: empty while the run goes on, the run's end once it stops.
using Stop = std::optional<RunEnd>;

}  // namespace triplet::inline v1::app
