// The one layer through which triplet reaches the operating system.
//
// Every call is as thin as the system call beneath it: a result is a count or
// a handle; a failure is the negated failure code (DOS's number, which the
// platform makes of its own), INTERRUPTED for a call that a signal cut short
// before it did anything, or WOULD_BLOCK for a call that the system said
// would block ("try again"). Nothing is retried here: retrying interrupted calls,
// waiting on handles that are not ready and finishing partial writes happen
// above this layer, so that a scripted platform in the tests drives exactly
// the logic the program runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/build_options.h"

namespace triplet::inline v1::platform {

// What the system says about an open handle or a named file.
struct HandleInfo {
  bool known = false;           // false when the query itself failed
  bool char_device = false;     // a terminal, /dev/null, /dev/full, ...
  bool terminal = false;        // a character device that is a terminal
  bool directory = false;
  bool regular_file = false;
  bool block_device = false;    // a disk or a loop device
  bool fifo = false;            // a named or unnamed pipe
  std::uint64_t device = 0;     // with `inode`, names one file on the system
  std::uint64_t inode = 0;
  std::uint64_t raw_device = 0; // for a block device: the device itself, whichever node names it
  // A loop device shows the bytes of the file behind it, which these name.
  bool backed_by_file = false;
  std::uint64_t backing_device = 0;
  std::uint64_t backing_inode = 0;
};

class Platform {
 public:
  static constexpr int STANDARD_INPUT = 0;
  static constexpr int STANDARD_OUTPUT = 1;
  static constexpr int STANDARD_ERROR = 2;
  static constexpr int INTERRUPTED = -0x10000;  // below every negated failure code
  static constexpr int WOULD_BLOCK = -0x10001;

  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Handle (>= 0), -failure code or INTERRUPTED. `open_existing` is read-only;
  // `create_file` creates the file or empties the one that is there. `name`
  // is zero-terminated and goes to the system whole, whatever its length.
  virtual int open_existing(const char* name) = 0;
  virtual int create_file(const char* name) = 0;

  // Count (>= 0), -failure code, INTERRUPTED or WOULD_BLOCK.
  virtual long read_bytes(int handle, std::uint8_t* into, std::size_t count) = 0;
  virtual long write_bytes(int handle, const std::uint8_t* from, std::size_t count) = 0;
  // Waits until a read (or a write) on a handle that gave WOULD_BLOCK can be
  // made: 0, -failure code or INTERRUPTED. Only a handle that is really
  // non-blocking (O_NONBLOCK) is waited for: "try again" from an open
  // (handle -1) or from any other handle would never end by waiting, and
  // fails at once with the failure code the system's error gives.
  virtual int wait_until_ready(int handle, bool for_writing) = 0;

  // 0, -failure code or INTERRUPTED (the handle is released all the same).
  virtual int close_handle(int handle) = 0;

  virtual HandleInfo query_handle(int handle) = 0;
  virtual HandleInfo query_name(const char* name) = 0;

  // Where a standard handle (0, 1 or 2) is closed at the start, holds its
  // number with a handle whose every read and write fails as a closed one's
  // does, so that no file the run opens lands there and stands in for it.
  virtual void hold_closed_standard_handles() {}

  // Break requests: Ctrl-C, and where the system has them the requests to
  // end that a terminal or a parent sends. watch_for_break arranges for each
  // to be recorded here, asynchronously; the run reads them at every check,
  // so reading is a plain load.
  virtual void watch_for_break() = 0;
  [[nodiscard]] bool break_requested() const { return breaks() != 0; }
  [[nodiscard]] int breaks() const { return breaks_.load(std::memory_order_relaxed); }
  // Safe in a signal handler and on another thread: lock-free atomics only.
  void record_break(int signal) {
    breaks_.fetch_add(1, std::memory_order_relaxed);
    int none = 0;
    break_signal_.compare_exchange_strong(none, signal, std::memory_order_relaxed);
  }

  // The system's error number (errno's) of the last call that failed, for a
  // message in the system's own words; 0 while none has.
  [[nodiscard]] int last_error() const { return last_error_; }
  void clear_last_error() { last_error_ = 0; }

  // Ends the process with `status`. An implementation whose end_now returns
  // (none should) still does not come back here.
  [[noreturn]] void end_process(int status) {
    end_now(status);
    std::abort();
  }
  // Ends the process after a break: as the signal of the first break asks,
  // where the system has such signals, otherwise with `status`.
  [[noreturn]] void end_after_break(int status) {
    end_by_break_now(status);
    end_process(status);
  }

 protected:
  // Each implementation notes the error of every call that fails here.
  void note_error(int error) { last_error_ = error; }

  // The signal of the first break, 0 for none.
  [[nodiscard]] int break_signal() const { return break_signal_.load(std::memory_order_relaxed); }

 private:
  virtual void end_now(int status) = 0;
  // May end the process by the break's own signal; returns where it does not.
  virtual void end_by_break_now(int /*status*/) {}

  int last_error_ = 0;
  std::atomic<int> breaks_{0};
  std::atomic<int> break_signal_{0};
  // A signal handler may touch only lock-free atomics. Most machines promise
  // that when the program is built; ARMv5 (armel) can promise only
  // "sometimes", as its atomics call the Linux kernel's compare-and-swap
  // helper, which is lock-free. The tests check it where they run.
  static_assert(ATOMIC_INT_LOCK_FREE != 0);
};

}  // namespace triplet::inline v1::platform
