#include "system_calls.h"

namespace triplet::textio {

namespace {

// Makes `call` (a handle or a count, -failure code, or INTERRUPTED) until it is
// done, unless a console break is waiting.
template <class Call>
inline CallOutcome until_done(const Platform& platform, Call call) {
  for (;;) {
    if (platform.break_requested()) return {.interrupted = true};
    const long result = call();
    if (result >= 0) return {.value = result};
    if (result != Platform::INTERRUPTED) return {.failure = static_cast<std::uint16_t>(-result)};
  }
}

}  // namespace

CallOutcome SystemCalls::open(const char* name, FailedCall call) {
  return until_done(platform_, [this, name, call]() -> long {
    return call == FailedCall::create_code ? platform_.create_file(name) : platform_.open_existing(name);
  });
}

CallOutcome SystemCalls::read(int handle, std::uint8_t* into, std::size_t count) {
  return until_done(platform_, [this, handle, into, count] { return platform_.read_bytes(handle, into, count); });
}

CallOutcome SystemCalls::write(int handle, const std::uint8_t* from, std::size_t count,
                               bool device) {
  std::size_t written = 0;
  do {
    if (platform_.break_requested()) return {.value = static_cast<long>(written), .interrupted = true};
    const long result = platform_.write_bytes(handle, from + written, count - written);
    if (result == Platform::INTERRUPTED) continue;
    if (result < 0) return {.value = static_cast<long>(written), .failure = static_cast<std::uint16_t>(-result)};
    if (result == 0 && count != 0) {
      // A call that takes nothing would take nothing again.
      return {.value = static_cast<long>(written), .failure = device ? std::uint16_t{0} : SHORT_WRITE};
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
