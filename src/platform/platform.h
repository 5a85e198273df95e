// The one layer through which triplet reaches the operating system.
//
// Every call is as thin as the system call beneath it: results are counts or
// handles, failures are negative errno values, and nothing is retried here.
// Retrying interrupted calls, finishing partial writes and turning errno values
// into failure codes happen above this layer, so that a scripted platform in the
// tests drives exactly the logic the program runs.
#pragma once

#include <csignal>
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

  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Handle (>= 0) or -errno. `open_existing` is read-only; `create_file`
  // creates the file or empties the one that is there.
  virtual int open_existing(const char* name) = 0;
  virtual int create_file(const char* name) = 0;

  // Count (>= 0) or -errno.
  virtual long read_bytes(int handle, std::uint8_t* into, std::size_t count) = 0;
  virtual long write_bytes(int handle, const std::uint8_t* from, std::size_t count) = 0;

  // 0 or -errno.
  virtual int close_handle(int handle) = 0;

  virtual HandleInfo query_handle(int handle) = 0;
  virtual HandleInfo query_name(const char* name) = 0;

  // The console break: watch_for_break arranges for a request to be recorded
  // here, asynchronously; the run reads it at every check, so reading it is
  // a plain load.
  virtual void watch_for_break() = 0;
  [[nodiscard]] bool break_requested() const { return break_flag_ != 0; }
  void clear_break() { break_flag_ = 0; }

  // Ends the process with `status`. An implementation whose end_now returns
  // (none should) still does not come back here.
  [[noreturn]] void end_process(int status) {
    end_now(status);
    std::abort();
  }

 protected:
  volatile std::sig_atomic_t break_flag_ = 0;

 private:
  virtual void end_now(int status) = 0;
};

}  // namespace triplet
