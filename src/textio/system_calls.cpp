#include "system_calls.h"

namespace triplet::inline v1::textio {

namespace {

// After `call` (a handle or a count, -failure code, INTERRUPTED or
// WOULD_BLOCK) gave `result`: waits where the handle is not ready and makes
// the call again until it is done, unless a console break is waiting. The
// wait itself fails where no wait would end (Platform::wait_until_ready).
template <class Call>
CallOutcome until_done(Platform& platform, int handle, Call call, long result) {
  for (;;) {
    if (result >= 0) return {.value = result};
    if (result == Platform::WOULD_BLOCK) {
      result = platform.wait_until_ready(handle, false);
      if (result == 0) result = Platform::INTERRUPTED;  // ready: made again below
    }
    if (result != Platform::INTERRUPTED) return {.failure = static_cast<std::uint16_t>(-result)};
    if (platform.break_requested()) return {.interrupted = true};
    result = call();
  }
}

// The same from the first call, which a waiting break forestalls.
template <class Call>
CallOutcome until_done(Platform& platform, int handle, Call call) {
  if (platform.break_requested()) return {.interrupted = true};
  return until_done(platform, handle, call, call());
}

}  // namespace

CallOutcome SystemCalls::open(const char* name, FailedCall call) {
  return until_done(platform_, -1, [this, name, call]() -> long {
    return call == FailedCall::create_code ? platform_.create_file(name) : platform_.open_existing(name);
  });
}

[[gnu::noinline]] CallOutcome SystemCalls::read_again(int handle, std::uint8_t* into, std::size_t count, long result) {
  return until_done(
      platform_, handle, [this, handle, into, count] { return platform_.read_bytes(handle, into, count); }, result);
}

[[gnu::noinline]] CallOutcome SystemCalls::write_rest(int handle, const std::uint8_t* from, std::size_t count, bool device,
                                    long result) {
  std::size_t written = 0;
  for (;;) {
    bool ready_again = false;
    if (result == Platform::WOULD_BLOCK) {
      result = platform_.wait_until_ready(handle, true);
      ready_again = result == 0;
    }
    if (ready_again) {
      // made again below
    } else if (result == Platform::INTERRUPTED) {
      if (platform_.breaks() >= BREAKS_THAT_ABANDON_A_WRITE) {
        return {.value = static_cast<long>(written), .interrupted = true};
      }
    } else if (result < 0) {
      return {.value = static_cast<long>(written), .failure = static_cast<std::uint16_t>(-result)};
    } else if (result == 0 && count != 0) {
      // A call that takes nothing would take nothing again.
      return {.value = static_cast<long>(written), .failure = device ? std::uint16_t{0} : DISK_FULL};
    } else {
      written += static_cast<std::size_t>(result);
    }
    if (written >= count) return {.value = static_cast<long>(written)};
    result = platform_.write_bytes(handle, from + written, count - written);
  }
}

std::uint16_t SystemCalls::close(int handle) {
  const int result = platform_.close_handle(handle);
  if (result >= 0 || result == Platform::INTERRUPTED) return 0;
  return static_cast<std::uint16_t>(-result);
}

}  // namespace triplet::inline v1::textio
