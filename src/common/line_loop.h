// The forms of the run's line loop, and the one place the run's form is
// chosen: the best one this build holds and this processor runs, probed
// once. A test or a benchmark forces a form by its name, in process, for the
// runs it makes: the general path among them, which no run takes unforced.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "build_options.h"

namespace triplet::inline v1::common {

// Every line the general way: read whole, then scanned field by field. Or
// the fast stage's loop, built for the baseline x86-64 (SSE2, or the
// word-wide form elsewhere) and, where TRIPLET_AVX_DISPATCH, for AVX with
// BMI1 and BMI2.
enum class LineLoop : std::uint8_t { general, baseline, avx };

struct LineLoopForm {
  LineLoop loop;
  std::string_view name;
};
inline constexpr std::array<LineLoopForm, 3> LINE_LOOP_FORMS{
    {{LineLoop::general, "general"}, {LineLoop::baseline, "baseline"}, {LineLoop::avx, "avx"}}};

// Whether this build holds `loop` and this processor runs it.
inline bool runs_here(LineLoop loop) {
  if (loop != LineLoop::avx) return true;
#if TRIPLET_AVX_DISPATCH
  // The AVX check takes in the system's support for the AVX registers.
  return __builtin_cpu_supports("avx") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

namespace line_loop_detail {
inline std::optional<LineLoop> forced;
}  // namespace line_loop_detail

// The form every run takes.
inline LineLoop chosen_line_loop() {
  if (line_loop_detail::forced) return *line_loop_detail::forced;
  static const LineLoop best = runs_here(LineLoop::avx) ? LineLoop::avx : LineLoop::baseline;
  return best;
}

// Until unforce_line_loop(), every run takes the form called `name`. False,
// and nothing forced, where no form of that name runs here.
inline bool force_line_loop(std::string_view name) {
  for (const LineLoopForm& form : LINE_LOOP_FORMS) {
    if (form.name == name && runs_here(form.loop)) {
      line_loop_detail::forced = form.loop;
      return true;
    }
  }
  return false;
}
inline void unforce_line_loop() { line_loop_detail::forced.reset(); }

}  // namespace triplet::inline v1::common
