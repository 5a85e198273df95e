#include "posix_platform.h"

#include "platform/failure_codes.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#endif

namespace triplet::inline v1::platform {
namespace {

// The signals that end a run the way Ctrl-C does.
constexpr std::array<int, 3> BREAK_SIGNALS{SIGINT, SIGTERM, SIGHUP};

// The platform that watches for breaks; the handler may touch nothing but its
// atomic counters.
Platform* watching = nullptr;

// A C function, as a signal handler is, and local to this file: static, as
// the unnamed namespace does not make a name with C linkage local.
extern "C" {
static void note_break(int signal) {
  if (watching != nullptr) watching->record_break(signal);
}
}

bool non_blocking(int handle) {
  const int flags = ::fcntl(handle, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// What a loop device shows: the file behind it, by device and inode.
void add_backing_file(int handle, HandleInfo& info) {
#if defined(__linux__)
  if (!info.block_device || major(static_cast<dev_t>(info.raw_device)) != LOOP_MAJOR) return;
  loop_info64 loop{};
  if (::ioctl(handle, LOOP_GET_STATUS64, &loop) != 0) return;  // no file attached
  info.backed_by_file = true;
  info.backing_device = loop.lo_device;
  info.backing_inode = loop.lo_inode;
#else
  (void)handle;
  (void)info;
#endif
}

HandleInfo describe(const struct stat& status) {
  HandleInfo info;
  info.known = true;
  info.char_device = S_ISCHR(status.st_mode);
  info.directory = S_ISDIR(status.st_mode);
  info.regular_file = S_ISREG(status.st_mode);
  info.block_device = S_ISBLK(status.st_mode);
  info.fifo = S_ISFIFO(status.st_mode);
  info.device = static_cast<std::uint64_t>(status.st_dev);
  info.inode = static_cast<std::uint64_t>(status.st_ino);
  info.raw_device = static_cast<std::uint64_t>(status.st_rdev);
  return info;
}

void set_action(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(signal, &action, nullptr);
}

bool ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

[[gnu::noinline]] long PosixPlatform::failure(FailedCall call) {
  if (errno == EINTR) return INTERRUPTED;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return WOULD_BLOCK;
  note_error(errno);
  return -static_cast<long>(posix_failure_code(call, errno));
}

int PosixPlatform::open_existing(const char* name) {
  return static_cast<int>(checked(::open(name, O_RDONLY | O_CLOEXEC), FailedCall::open_source));
}

int PosixPlatform::create_file(const char* name) {
  // Normal attributes: readable and writable as the user's umask allows.
  return static_cast<int>(
      checked(::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), FailedCall::create_code));
}

long PosixPlatform::read_bytes(int handle, std::uint8_t* into, std::size_t count) {
  return checked(::read(handle, into, count), FailedCall::read);
}

long PosixPlatform::write_bytes(int handle, const std::uint8_t* from, std::size_t count) {
  return checked(::write(handle, from, count), FailedCall::write);
}

int PosixPlatform::wait_until_ready(int handle, bool for_writing) {
  // "Try again" from an open, or from a handle that is not non-blocking (a
  // file system may say it), would never end by waiting: it is a failure.
  const FailedCall call = for_writing ? FailedCall::write : FailedCall::read;
  if (handle < 0 || !non_blocking(handle)) {
    note_error(EAGAIN);
    return -static_cast<int>(posix_failure_code(call, EAGAIN));
  }
  pollfd ready{.fd = handle, .events = static_cast<short>(for_writing ? POLLOUT : POLLIN), .revents = 0};
  // A hang-up or an error also ends the wait: the call made next reports it.
  const long result = checked(::poll(&ready, 1, -1), call);
  return static_cast<int>(result < 0 ? result : 0);
}

int PosixPlatform::close_handle(int handle) {
  return static_cast<int>(checked(::close(handle), FailedCall::close));
}

HandleInfo PosixPlatform::query_handle(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return {};
  HandleInfo info = describe(status);
  info.terminal = info.char_device && ::isatty(handle) == 1;
  add_backing_file(handle, info);
  return info;
}

HandleInfo PosixPlatform::query_name(const char* name) {
  struct stat status {};
  if (::stat(name, &status) != 0) return {};
  HandleInfo info = describe(status);
  if (info.block_device) {
    // Only a handle can ask a loop device what is behind it; reading nothing
    // through it changes nothing.
    const int handle = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle >= 0) {
      add_backing_file(handle, info);
      ::close(handle);
    }
  }
  return info;
}

void PosixPlatform::hold_closed_standard_handles() {
#if defined(O_PATH)
  constexpr int HOLDER_FLAGS = O_PATH;  // reads and writes fail with EBADF, as on a closed handle
#else
  constexpr int HOLDER_FLAGS = O_RDONLY;
#endif
  for (int handle = STANDARD_INPUT; handle <= STANDARD_ERROR; ++handle) {
    if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
    // The root folder is there in any root, a bare chroot's too.
    const int holder = ::open("/", HOLDER_FLAGS | O_CLOEXEC);
    if (holder >= 0 && holder != handle) {
      ::dup2(holder, handle);
      ::close(holder);
    }
  }
}

void PosixPlatform::watch_for_break() {
  watching = this;
  // No SA_RESTART: a read blocked on a pipe or a terminal must return so that
  // the run can act on the break. A signal ignored at the start stays
  // ignored, as a job started in the background or under nohup expects.
  for (const int signal : BREAK_SIGNALS) {
    if (!ignored(signal)) set_action(signal, note_break);
  }
  // A closed pipe is an ordinary failed write, and so is a file that reaches
  // the size limit (EFBIG): neither may end the process unreported.
  set_action(SIGPIPE, SIG_IGN);
  set_action(SIGXFSZ, SIG_IGN);
}

void PosixPlatform::end_now(int status) { ::_exit(status); }

void PosixPlatform::end_by_break_now(int /*status*/) {
  // Ctrl-C ends with the break status; a request to end from a parent or a
  // terminal that hung up ends by that signal, so the parent sees the usual.
  const int signal = break_signal();
  if (signal != SIGTERM && signal != SIGHUP) return;
  set_action(signal, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

}  // namespace triplet::inline v1::platform
