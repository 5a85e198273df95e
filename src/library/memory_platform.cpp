#include "memory_platform.h"

#include <cstdlib>

#include "platform/failure_codes.h"

namespace triplet::inline v1::library {

// Only the standard handles exist: a run over memory names no file.
int MemoryPlatform::open_existing(const char* /*name*/) { return -static_cast<int>(FILE_NOT_FOUND); }

int MemoryPlatform::create_file(const char* /*name*/) { return -static_cast<int>(PATH_NOT_FOUND); }

long MemoryPlatform::read_bytes(int handle, std::uint8_t* into, std::size_t count) {
  if (handle != STANDARD_INPUT) return -static_cast<long>(INVALID_HANDLE);
  const std::ptrdiff_t got = source_.read(std::span<std::uint8_t>(into, count));
  if (got < 0 || static_cast<std::size_t>(got) > count) {
    failed_ = true;
    read_error_ = got < 0 ? source_.error() : 0;
    return -static_cast<long>(READ_FAULT);
  }
  read_ += static_cast<std::uint64_t>(got);
  return static_cast<long>(got);  // at most count, which a platform's read of that many bytes gives
}

// A reader of lines writes nothing: there is no handle to write to.
long MemoryPlatform::write_bytes(int /*handle*/, const std::uint8_t* /*from*/, std::size_t /*count*/) {
  return -static_cast<long>(INVALID_HANDLE);
}

int MemoryPlatform::wait_until_ready(int /*handle*/, bool /*for_writing*/) { return 0; }

int MemoryPlatform::close_handle(int /*handle*/) { return 0; }

// Two regular files, never one: the source is not the code file. A source
// that comes from a terminal is read as a terminal is.
HandleInfo MemoryPlatform::query_handle(int handle) {
  HandleInfo info;
  info.known = true;
  if (handle == STANDARD_INPUT && source_.terminal()) {
    info.char_device = info.terminal = true;
    return info;
  }
  info.regular_file = true;
  info.inode = static_cast<std::uint64_t>(handle) + 1;
  return info;
}

HandleInfo MemoryPlatform::query_name(const char* /*name*/) { return {}; }

// A reading of lines returns, and never asks to end the process; a call
// that did would be a fault of the library's, and stops it here.
void MemoryPlatform::end_now(int /*status*/) { std::abort(); }

}  // namespace triplet::inline v1::library
