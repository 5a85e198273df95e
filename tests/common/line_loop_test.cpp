// The run's form of the line loop: forced by name for as long as a test
// asks, and otherwise the best this machine runs.
#include "common/line_loop.h"

#include <gtest/gtest.h>

namespace triplet::common {
namespace {

TEST(LineLoop, AFormIsForcedByItsNameAndOnlyWhereItRuns) {
  const LineLoop best = chosen_line_loop();
  EXPECT_EQ(best, runs_here(LineLoop::avx) ? LineLoop::avx : LineLoop::baseline);
  ASSERT_TRUE(force_line_loop("baseline"));
  EXPECT_EQ(chosen_line_loop(), LineLoop::baseline);
  EXPECT_EQ(force_line_loop("avx"), runs_here(LineLoop::avx));
  EXPECT_EQ(chosen_line_loop(), runs_here(LineLoop::avx) ? LineLoop::avx : LineLoop::baseline);
  EXPECT_FALSE(force_line_loop("sse9"));  // no such form: what was forced stays
  // The general path runs everywhere, and only where it is forced.
  ASSERT_TRUE(force_line_loop("general"));
  EXPECT_EQ(chosen_line_loop(), LineLoop::general);
  unforce_line_loop();
  EXPECT_EQ(chosen_line_loop(), best);
  EXPECT_NE(best, LineLoop::general);
}

}  // namespace
}  // namespace triplet::common
