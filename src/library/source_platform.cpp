#include "source_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/failure_codes.h"

namespace triplet::library {

long SourcePlatform::read_bytes(int handle, std::uint8_t* into, std::size_t count) {
  if (handle != STANDARD_INPUT) return -static_cast<long>(INVALID_HANDLE);
  const long got = source_.read(std::span<std::uint8_t>(into, count));
  if (got < 0 || static_cast<std::size_t>(got) > count) {
    failed_ = true;
    return -static_cast<long>(READ_FAULT);
  }
  // The ring takes the read's last KEPT bytes at most, in two copies.
  const auto count_read = static_cast<std::size_t>(got);
  const std::size_t keep = std::min(count_read, KEPT);
  const std::uint8_t* const from = into + (count_read - keep);
  read_ += count_read;
  const std::size_t at = static_cast<std::size_t>((read_ - keep) % KEPT);
  const std::size_t first = std::min(keep, KEPT - at);
  std::memcpy(kept_.data() + at, from, first);
  std::memcpy(kept_.data(), from + first, keep - first);
  return got;
}

int SourcePlatform::open_existing(const char* /*name*/) { return -static_cast<int>(FILE_NOT_FOUND); }

int SourcePlatform::create_file(const char* /*name*/) { return -static_cast<int>(PATH_NOT_FOUND); }

long SourcePlatform::write_bytes(int /*handle*/, const std::uint8_t* /*from*/, std::size_t /*count*/) {
  return -static_cast<long>(INVALID_HANDLE);
}

int SourcePlatform::wait_until_ready(int /*handle*/, bool /*for_writing*/) { return 0; }

int SourcePlatform::close_handle(int /*handle*/) { return 0; }

HandleInfo SourcePlatform::query_handle(int /*handle*/) {
  HandleInfo info;
  info.known = true;
  info.regular_file = true;
  return info;
}

HandleInfo SourcePlatform::query_name(const char* /*name*/) { return {}; }

// A reader returns; nothing here ends the process.
void SourcePlatform::end_now(int /*status*/) { std::abort(); }

}  // namespace triplet::library
