#include "posix_platform.h"

#include "platform/failure_codes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace triplet {
namespace {

// The flag of the platform that watches for breaks; the handler may touch
// nothing else.
std::atomic<int>* watching_flag = nullptr;

extern "C" void note_break(int /*signal*/) {
  if (watching_flag != nullptr) watching_flag->store(1, std::memory_order_relaxed);
}

long result_or_failure(long result, FailedCall call) {
  if (result >= 0) return result;
  if (errno == EINTR) return Platform::INTERRUPTED;
  return -static_cast<long>(linux_failure_code(call, errno));
}

HandleInfo describe(const struct stat& status) {
  HandleInfo info;
  info.known = true;
  info.char_device = S_ISCHR(status.st_mode);
  info.directory = S_ISDIR(status.st_mode);
  info.regular_file = S_ISREG(status.st_mode);
  info.device = static_cast<std::uint64_t>(status.st_dev);
  info.inode = static_cast<std::uint64_t>(status.st_ino);
  return info;
}

}  // namespace

int PosixPlatform::open_existing(const char* name) {
  return static_cast<int>(result_or_failure(::open(name, O_RDONLY | O_CLOEXEC), FailedCall::open_source));
}

int PosixPlatform::create_file(const char* name) {
  // Normal attributes: readable and writable as the user's umask allows.
  return static_cast<int>(
      result_or_failure(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), FailedCall::create_code));
}

long PosixPlatform::read_bytes(int handle, std::uint8_t* into, std::size_t count) {
  return result_or_failure(::read(handle, into, count), FailedCall::read);
}

long PosixPlatform::write_bytes(int handle, const std::uint8_t* from, std::size_t count) {
  return result_or_failure(::write(handle, from, count), FailedCall::write);
}

int PosixPlatform::close_handle(int handle) {
  return static_cast<int>(result_or_failure(::close(handle), FailedCall::close));
}

HandleInfo PosixPlatform::query_handle(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return {};
  HandleInfo info = describe(status);
  info.terminal = info.char_device && ::isatty(handle) == 1;
  return info;
}

HandleInfo PosixPlatform::query_name(const char* name) {
  struct stat status {};
  if (::stat(name, &status) != 0) return {};
  return describe(status);
}

void PosixPlatform::watch_for_break() {
  watching_flag = &break_flag_;
  // No SA_RESTART: a read blocked on a pipe or a terminal must return so that
  // the run can act on the break. A closed pipe is an ordinary failed write.
  struct sigaction on_break {};
  on_break.sa_handler = note_break;
  sigemptyset(&on_break.sa_mask);
  on_break.sa_flags = 0;
  ::sigaction(SIGINT, &on_break, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void PosixPlatform::end_now(int status) { ::_exit(status); }

}  // namespace triplet
