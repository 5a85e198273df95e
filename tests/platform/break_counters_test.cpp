#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The break counters are written by a signal handler, which may touch only
// lock-free atomics. Where the build could promise no more than "sometimes"
// (ARMv5), this is where the machine itself answers.
TEST(BreakCounters, AreLockFreeOnThisMachine) {
  if constexpr (std::atomic<int>::is_always_lock_free) {
    GTEST_SKIP() << "the build itself promises lock-free atomics here";
  } else {
    const std::atomic<int> counter{0};
    EXPECT_TRUE(counter.is_lock_free());
  }
}

}  // namespace
