// The companions' one writer: every write checked, partial and interrupted
// writes finished, and the close checked too. The calls beneath it are made
// to fail, as the translator's tests make any call fail.
#include "checked_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace triplet::tools {
namespace {

// What the scripted calls do: each write in turn takes `takes[n]` bytes
// (all of them past the script's end), or fails with the negated errno.
struct Script {
  std::vector<long> takes;
  int close_error = 0;
  std::string written;
  std::size_t writes = 0;
};
Script* script = nullptr;

long scripted_write(int /*handle*/, const void* bytes, std::size_t count) {
  const long take = script->writes < script->takes.size() ? script->takes[script->writes] : static_cast<long>(count);
  ++script->writes;
  if (take < 0) {
    errno = static_cast<int>(-take);
    return -1;
  }
  const auto moved = std::min(count, static_cast<std::size_t>(take));
  script->written.append(static_cast<const char*>(bytes), moved);
  return static_cast<long>(moved);
}

int scripted_close(int /*handle*/) {
  if (script->close_error == 0) return 0;
  errno = script->close_error;
  return -1;
}

TEST(CheckedOutput, EveryByteGoesOutOrTheFirstFailureIsKept) {
  struct Case {
    const char* what;
    std::vector<long> takes;
    int close_error;
    int error;            // the failure finish() reports, 0 for none
    bool all_written;
  };
  const std::vector<Case> cases{
      {"every write whole", {}, 0, 0, true},
      {"partial writes are finished", {1, 7, 100}, 0, 0, true},
      {"an interrupted write is made again", {-EINTR, -EINTR}, 0, 0, true},
      {"a full disk", {-ENOSPC}, 0, ENOSPC, false},
      {"a full disk after some bytes", {10, -ENOSPC}, 0, ENOSPC, false},
      {"a write that takes nothing", {0}, 0, ENOSPC, false},
      {"a reader gone, SIGPIPE ignored", {-EPIPE}, 0, EPIPE, false},
      {"a closed handle", {-EBADF}, 0, EBADF, false},
      {"a failure the close reports", {}, EIO, EIO, true},
      {"the write's failure, not the close's", {-ENOSPC}, EIO, ENOSPC, false},
  };
  // More than one buffer, so that writes are made before the end too.
  std::string text;
  while (text.size() < CheckedOutput::BUFFER_SIZE + 1000) text += "a line of text, " + std::to_string(text.size()) + "\n";
  for (const Case& c : cases) {
    Script run{c.takes, c.close_error, {}, 0};
    script = &run;
    CheckedOutput out({scripted_write, scripted_close});
    out.put(text.substr(0, 5000));
    out.put('!');
    out.put(text.substr(5000));
    EXPECT_EQ(out.finish(), c.error == 0) << c.what;
    EXPECT_EQ(out.error(), c.error) << c.what;
    EXPECT_EQ(run.written == text.substr(0, 5000) + "!" + text.substr(5000), c.all_written) << c.what;
    if (c.error != 0 && c.close_error == 0) {
      // Nothing is tried after a failure: one failed write, and none behind it.
      const std::size_t failed_at = c.takes.size();
      EXPECT_EQ(run.writes, failed_at) << c.what;
    }
  }
  script = nullptr;
}

}  // namespace
}  // namespace triplet::tools
