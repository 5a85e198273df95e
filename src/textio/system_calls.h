// The platform's file calls as the streams need them: interrupted calls made
// again unless a console break says otherwise, calls on a handle that is not
// ready made again once it is, and partial writes finished.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/over_read.h"
#include "platform/failure_codes.h"
#include "platform/platform.h"

namespace triplet::inline v1::textio {

// The shared types, and the one layer that reaches the system.
using namespace common;
using namespace platform;

struct CallOutcome {
  long value = 0;                // handle or count; valid when failure is 0 and not interrupted
  std::uint16_t failure = 0;     // failure code, 0 for none
  bool interrupted = false;      // a console break ended the call; nothing failed
};

class SystemCalls {
 public:
  // A write that a break interrupts with nothing written is made again until
  // this many breaks have come: the first ends the run, and the bytes it held
  // still go out; a further one gives up on a write that waits.
  static constexpr int BREAKS_THAT_ABANDON_A_WRITE = 2;

  explicit SystemCalls(Platform& platform) : platform_(platform) {}

  [[nodiscard]] Platform& platform() const { return platform_; }

  // Opens and reads are not made once a break waits, and one that a break
  // interrupts ends at once. `call` is open_source or create_code.
  CallOutcome open(const char* name, FailedCall call);
  CallOutcome read(int handle, std::uint8_t* into, std::size_t count) {
    // Most reads are done by the first call; the rest is out of the way.
    if (platform_.break_requested()) return {.interrupted = true};
    const long result = platform_.read_bytes(handle, into, count);
    if (result >= 0) [[likely]] return {.value = result};
    return read_again(handle, into, count, result);
  }
  // `value` is the count of bytes that went out. A file takes every byte or
  // fails; a device may take fewer without failing. Made even while a break
  // waits; interrupted only as BREAKS_THAT_ABANDON_A_WRITE says.
  CallOutcome write(int handle, const std::uint8_t* from, std::size_t count, bool device) {
    // Most writes take every byte at the first call.
    const long result = platform_.write_bytes(handle, from, count);
    if (result == static_cast<long>(count)) [[likely]] return {.value = result};
    return write_rest(handle, from, count, device, result);
  }
  // A close interrupted by a signal has still released the handle.
  std::uint16_t close(int handle);

 private:
  // Out of line, so that callers carry only the first call. A read whose
  // first call gave `result`: -failure code, INTERRUPTED or WOULD_BLOCK.
  CallOutcome read_again(int handle, std::uint8_t* into, std::size_t count, long result);
  // A write whose first call gave `result`: fewer bytes than asked, -failure
  // code, INTERRUPTED or WOULD_BLOCK.
  CallOutcome write_rest(int handle, const std::uint8_t* from, std::size_t count, bool device, long result);

  Platform& platform_;
};

}  // namespace triplet::inline v1::textio
