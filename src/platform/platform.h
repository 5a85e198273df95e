// The one layer through which triplet reaches the operating system.
//
// Every call is as thin as the system call beneath it: a result is a count or
// a handle; a failure is the negated failure code (DOS's number, which the
// platform makes of its own), or INTERRUPTED for a call that a signal cut short
// before it did anything. Nothing is retried here: retrying interrupted calls
// and finishing partial writes happen above this layer, so that a scripted
// platform in the tests drives exactly the logic the program runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace triplet {

// What the system says about an open handle or a named file.
struct HandleInfo {
  bool known = false;           // false when the query itself failed
  bool char_device = false;     // a terminal, /dev/null, /dev/full, ...
  bool terminal = false;        // a character device that is a terminal
  bool directory = false;
  bool regular_file = false;
  std::uint64_t device = 0;     // with `inode`, names one file on the system
  std::uint64_t inode = 0;
};

class Platform {
 public:
  static constexpr int STANDARD_INPUT = 0;
  static constexpr int STANDARD_OUTPUT = 1;
  static constexpr int INTERRUPTED = -0x10000;  // below every negated failure code

  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Handle (>= 0), -failure code or INTERRUPTED. `open_existing` is read-only;
  // `create_file` creates the file or empties the one that is there.
  virtual int open_existing(const char* name) = 0;
  virtual int create_file(const char* name) = 0;

  // Count (>= 0), -failure code or INTERRUPTED.
  virtual long read_bytes(int handle, std::uint8_t* into, std::size_t count) = 0;
  virtual long write_bytes(int handle, const std::uint8_t* from, std::size_t count) = 0;

  // 0, -failure code or INTERRUPTED (the handle is released all the same).
  virtual int close_handle(int handle) = 0;

  virtual HandleInfo query_handle(int handle) = 0;
  virtual HandleInfo query_name(const char* name) = 0;

  // The console break: watch_for_break arranges for a request to be recorded
  // here, asynchronously; the run reads it at every check, so reading it is
  // a plain load.
  virtual void watch_for_break() = 0;
  [[nodiscard]] bool break_requested() const { return break_flag_.load(std::memory_order_relaxed) != 0; }
  void clear_break() { break_flag_.store(0, std::memory_order_relaxed); }

  // Ends the process with `status`. An implementation whose end_now returns
  // (none should) still does not come back here.
  [[noreturn]] void end_process(int status) {
    end_now(status);
    std::abort();
  }

 protected:
  // Set from a signal handler or another thread: lock-free, so safe in both.
  std::atomic<int> break_flag_{0};
  static_assert(std::atomic<int>::is_always_lock_free);

 private:
  virtual void end_now(int status) = 0;
};

}  // namespace triplet
