// How a companion ends when the system fails it: a failed allocation, a
// stack that runs out, an error nothing catches, a write that fails. Each
// ends the tool with status 2 and one message, never with a signal.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TRIPLET_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRIPLET_UNDER_ASAN 1
#endif
#endif

namespace triplet::tools {
namespace {

#if !defined(TRIPLET_UNDER_ASAN) && !defined(_WIN32)
// Past what any allocation may be (PTRDIFF_MAX), so that it fails at once on any system.
volatile std::size_t more_than_any_allocation = std::numeric_limits<std::size_t>::max() / 2 + 2;

// Deep enough to pass any stack: each call keeps a page of its own.
int descend(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  return depth == -1 ? 0 : descend(depth + 1) + page[0];
}
#endif

TEST(ToolRunDeathTest, EachFaultEndsTheToolWithTwoAndOneMessage) {
#if defined(TRIPLET_UNDER_ASAN) || defined(_WIN32)
  GTEST_SKIP() << "the sanitizer keeps these faults for itself";
#else
  EXPECT_EXIT(
      {
        stop_on_faults("a-tool");
        static_cast<void>(::operator new(more_than_any_allocation));
      },
      ::testing::ExitedWithCode(2), "^a-tool: out of memory\n$");
  EXPECT_EXIT(
      {
        stop_on_faults("a-tool");
        static_cast<void>(descend(0));
      },
      ::testing::ExitedWithCode(2), "^a-tool: stopped by a memory fault: the stack is too small, or memory ran out\n$");
  EXPECT_EXIT(
      {
        stop_on_faults("a-tool");
        std::terminate();
      },
      ::testing::ExitedWithCode(2), "^a-tool: stopped by an unexpected error\n$");
#endif
}

// A failed write ends the body where it is made, with the system's words for it.
TEST(ToolRunDeathTest, AFailedWriteEndsTheRunWithTwo) {
#if defined(_WIN32)
  GTEST_SKIP() << "standard output here is the test's own";
#else
  EXPECT_EXIT(
      {
        if (std::freopen("/dev/full", "w", stdout) == nullptr) ::_exit(3);
        ::_exit(run_tool("a-tool", [](CheckedOutput& out) {
          for (;;) out.put("a row that goes nowhere\n");
          return 0;
        }));
      },
      ::testing::ExitedWithCode(2), "^a-tool: standard output: No space left on device\n$");
#endif
}

}  // namespace
}  // namespace triplet::tools
