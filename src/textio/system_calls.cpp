#include "system_calls.h"

namespace triplet::textio {

namespace {

// Makes `call` (a handle or a count, -failure code, INTERRUPTED or
// WOULD_BLOCK) until it is done, unless a console break is waiting.
template <class Call>
inline CallOutcome until_done(Platform& platform, int handle, Call call) {
  for (;;) {
    if (platform.break_requested()) return {.interrupted = true};
    long result = call();
    if (result == Platform::WOULD_BLOCK) {
      result = platform.wait_until_ready(handle, false);
      if (result == 0) continue;
    }
    if (result >= 0) return {.value = result};
    if (result != Platform::INTERRUPTED) return {.failure = static_cast<std::uint16_t>(-result)};
  }
}

}  // namespace

CallOutcome SystemCalls::open(const char* name, FailedCall call) {
  return until_done(platform_, -1, [this, name, call]() -> long {
    return call == FailedCall::create_code ? platform_.create_file(name) : platform_.open_existing(name);
  });
}

CallOutcome SystemCalls::read(int handle, std::uint8_t* into, std::size_t count) {
  return until_done(platform_, handle,
                    [this, handle, into, count] { return platform_.read_bytes(handle, into, count); });
}

CallOutcome SystemCalls::write(int handle, const std::uint8_t* from, std::size_t count,
                               bool device) {
  std::size_t written = 0;
  do {
    long result = platform_.write_bytes(handle, from + written, count - written);
    if (result == Platform::WOULD_BLOCK) {
      result = platform_.wait_until_ready(handle, true);
      if (result == 0) continue;
    }
    if (result == Platform::INTERRUPTED) {
      if (platform_.breaks() >= BREAKS_THAT_ABANDON_A_WRITE) {
        return {.value = static_cast<long>(written), .interrupted = true};
      }
      continue;
    }
    if (result < 0) return {.value = static_cast<long>(written), .failure = static_cast<std::uint16_t>(-result)};
    if (result == 0 && count != 0) {
      // A call that takes nothing would take nothing again.
      return {.value = static_cast<long>(written), .failure = device ? std::uint16_t{0} : DISK_FULL};
    }
    written += static_cast<std::size_t>(result);
  } while (written < count);
  return {.value = static_cast<long>(written)};
}

std::uint16_t SystemCalls::close(int handle) {
  const int result = platform_.close_handle(handle);
  if (result >= 0 || result == Platform::INTERRUPTED) return 0;
  return static_cast<std::uint16_t>(-result);
}

}  // namespace triplet::textio
