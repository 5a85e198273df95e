#include "handle_io.h"

#include <algorithm>
#include <cerrno>

namespace triplet::inline v1::textio {
namespace {

// The system's error number for a call that gave `outcome`: 0 where it
// succeeded, EINTR where a break cut it short, and otherwise the error the
// platform noted, or `otherwise` where the failure was the layer's own (a
// write that took nothing).
int error_of(const CallOutcome& outcome, const Platform& platform, int otherwise) {
  if (outcome.interrupted) return EINTR;
  if (outcome.failure == 0) return 0;
  return platform.last_error() != 0 ? platform.last_error() : otherwise;
}

}  // namespace

void HandleReader::open(const char* name, std::span<std::uint8_t> buffer) {
  detail::HandleState& handle = state_.handle;
  state_.buffer = buffer;
  if (name == nullptr || name[0] == '\0') {
    handle.handle = Platform::STANDARD_INPUT;
  } else {
    calls_.platform().clear_last_error();
    const CallOutcome opened = calls_.open(name, FailedCall::open_source);
    handle.error = error_of(opened, calls_.platform(), EIO);
    if (handle.error != 0) return;
    handle.handle = static_cast<int>(opened.value);
    handle.owns_handle = true;
  }
  handle.terminal = calls_.platform().query_handle(handle.handle).terminal;
}

void HandleReader::close() {
  if (state_.handle.owns_handle) calls_.close(state_.handle.handle);
  state_.handle.owns_handle = false;
}

std::ptrdiff_t HandleReader::read(std::span<std::uint8_t> into) {
  if (state_.next == state_.end) {
    // A reader that asks for as much as the buffer holds reads directly.
    if (terminal() || state_.buffer.size() <= into.size()) return read_handle(into);
    const std::ptrdiff_t got = read_handle(state_.buffer);
    if (got <= 0) return got;
    state_.next = 0;
    state_.end = static_cast<std::size_t>(got);
  }
  const std::size_t moved = std::min(into.size(), state_.end - state_.next);
  std::copy_n(state_.buffer.begin() + static_cast<std::ptrdiff_t>(state_.next), moved, into.begin());
  state_.next += moved;
  return static_cast<std::ptrdiff_t>(moved);
}

std::ptrdiff_t HandleReader::read_handle(std::span<std::uint8_t> into) {
  detail::HandleState& handle = state_.handle;
  if (handle.handle < 0 || handle.error != 0) return -1;
  calls_.platform().clear_last_error();
  const CallOutcome got = calls_.read(handle.handle, into.data(), into.size());
  handle.error = error_of(got, calls_.platform(), EIO);
  return handle.error == 0 ? got.value : -1;
}

void HandleWriter::open() {
  state_.handle = Platform::STANDARD_OUTPUT;
  state_.terminal = calls_.platform().query_handle(Platform::STANDARD_OUTPUT).terminal;
}

bool HandleWriter::write(std::span<const std::uint8_t> bytes) {
  if (state_.error != 0) return false;
  calls_.platform().clear_last_error();
  const CallOutcome wrote = calls_.write(state_.handle, bytes.data(), bytes.size(), false);
  state_.error = error_of(wrote, calls_.platform(), ENOSPC);
  return state_.error == 0;
}

bool HandleWriter::close() {
  calls_.platform().clear_last_error();
  const std::uint16_t failure = calls_.close(state_.handle);
  if (state_.error == 0) state_.error = error_of({.failure = failure}, calls_.platform(), EIO);
  return state_.error == 0;
}

}  // namespace triplet::inline v1::textio
