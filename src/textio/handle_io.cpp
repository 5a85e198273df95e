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

HandleReader::HandleReader(Platform& platform, const char* name, std::span<std::uint8_t> buffer)
    : calls_(platform), buffer_(buffer) {
  if (name == nullptr || name[0] == '\0') {
    handle_ = Platform::STANDARD_INPUT;
  } else {
    platform.clear_last_error();
    const CallOutcome opened = calls_.open(name, FailedCall::open_source);
    error_ = error_of(opened, platform, EIO);
    if (error_ != 0) return;
    handle_ = static_cast<int>(opened.value);
    owns_handle_ = true;
  }
  terminal_ = platform.query_handle(handle_).terminal;
}

HandleReader::~HandleReader() {
  if (owns_handle_) calls_.close(handle_);
}

std::ptrdiff_t HandleReader::read(std::span<std::uint8_t> into) {
  if (next_ == end_) {
    // A reader that asks for as much as the buffer holds reads directly.
    if (terminal_ || buffer_.size() <= into.size()) return read_handle(into);
    const std::ptrdiff_t got = read_handle(buffer_);
    if (got <= 0) return got;
    next_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  const std::size_t moved = std::min(into.size(), end_ - next_);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), moved, into.begin());
  next_ += moved;
  return static_cast<std::ptrdiff_t>(moved);
}

std::ptrdiff_t HandleReader::read_handle(std::span<std::uint8_t> into) {
  if (handle_ < 0 || error_ != 0) return -1;
  calls_.platform().clear_last_error();
  const CallOutcome got = calls_.read(handle_, into.data(), into.size());
  error_ = error_of(got, calls_.platform(), EIO);
  return error_ == 0 ? got.value : -1;
}

HandleWriter::HandleWriter(Platform& platform) : calls_(platform) {
  terminal_ = platform.query_handle(Platform::STANDARD_OUTPUT).terminal;
}

bool HandleWriter::write(std::span<const std::uint8_t> bytes) {
  if (error_ != 0) return false;
  calls_.platform().clear_last_error();
  const CallOutcome wrote = calls_.write(Platform::STANDARD_OUTPUT, bytes.data(), bytes.size(), false);
  error_ = error_of(wrote, calls_.platform(), ENOSPC);
  return error_ == 0;
}

bool HandleWriter::close() {
  calls_.platform().clear_last_error();
  const std::uint16_t failure = calls_.close(Platform::STANDARD_OUTPUT);
  if (error_ == 0) error_ = error_of({.failure = failure}, calls_.platform(), EIO);
  return error_ == 0;
}

}  // namespace triplet::inline v1::textio
