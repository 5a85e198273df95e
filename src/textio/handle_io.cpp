#include "handle_io.h"

#include <algorithm>
#include <cerrno>

namespace triplet::textio {
namespace {

// The error the system gave for the failed call, or `otherwise` where the
// failure was the layer's own (a write that took nothing).
int error_of(const Platform& platform, int otherwise) {
  return platform.last_error() != 0 ? platform.last_error() : otherwise;
}

}  // namespace

HandleReader::HandleReader(Platform& platform, const char* name, std::span<std::uint8_t> buffer)
    : calls_(platform), buffer_(buffer) {
  platform.hold_closed_standard_handles();
  if (name == nullptr || name[0] == '\0') {
    handle_ = Platform::STANDARD_INPUT;
  } else {
    platform.clear_last_error();
    const CallOutcome opened = calls_.open(name, FailedCall::open_source);
    if (opened.failure != 0 || opened.interrupted) {
      error_ = opened.interrupted ? EINTR : error_of(platform, EIO);
      return;
    }
    handle_ = static_cast<int>(opened.value);
    owns_handle_ = true;
  }
  terminal_ = platform.query_handle(handle_).terminal;
}

HandleReader::~HandleReader() {
  if (owns_handle_) calls_.close(handle_);
}

long HandleReader::read(std::span<std::uint8_t> into) {
  if (next_ == end_) {
    // A reader that asks for as much as the buffer holds reads directly.
    if (terminal_ || buffer_.size() <= into.size()) return read_handle(into);
    const long got = read_handle(buffer_);
    if (got <= 0) return got;
    next_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  const std::size_t moved = std::min(into.size(), end_ - next_);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), moved, into.begin());
  next_ += moved;
  return static_cast<long>(moved);
}

long HandleReader::read_handle(std::span<std::uint8_t> into) {
  if (handle_ < 0 || error_ != 0) return -1;
  calls_.platform().clear_last_error();
  const CallOutcome got = calls_.read(handle_, into.data(), into.size());
  if (got.failure == 0 && !got.interrupted) return got.value;
  error_ = got.interrupted ? EINTR : error_of(calls_.platform(), EIO);
  return -1;
}

HandleWriter::HandleWriter(Platform& platform) : calls_(platform) {
  platform.hold_closed_standard_handles();
  terminal_ = platform.query_handle(Platform::STANDARD_OUTPUT).terminal;
}

bool HandleWriter::write(std::span<const std::uint8_t> bytes) {
  if (error_ != 0) return false;
  calls_.platform().clear_last_error();
  const CallOutcome wrote = calls_.write(Platform::STANDARD_OUTPUT, bytes.data(), bytes.size(), false);
  if (wrote.failure == 0 && !wrote.interrupted) return true;
  error_ = wrote.interrupted ? EINTR : error_of(calls_.platform(), ENOSPC);
  return false;
}

bool HandleWriter::close() {
  calls_.platform().clear_last_error();
  const std::uint16_t failure = calls_.close(Platform::STANDARD_OUTPUT);
  if (failure != 0 && error_ == 0) error_ = error_of(calls_.platform(), EIO);
  return error_ == 0;
}

}  // namespace triplet::textio
