#include "platform/failure_codes.h"

#include <cerrno>

namespace triplet::inline v1::platform {
namespace {

// The Win32 errors this mapping names; a plain function of numbers, so that
// it builds and is tested everywhere.
constexpr unsigned long ERROR_FILE_NOT_FOUND = 2;
constexpr unsigned long ERROR_PATH_NOT_FOUND = 3;
constexpr unsigned long ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr unsigned long ERROR_ACCESS_DENIED = 5;
constexpr unsigned long ERROR_INVALID_HANDLE = 6;
constexpr unsigned long ERROR_WRITE_PROTECT = 19;     // the first of DOS's critical errors
constexpr unsigned long ERROR_LAST_CRITICAL = 31;     // ERROR_GEN_FAILURE, the last of them
constexpr unsigned long ERROR_HANDLE_DISK_FULL = 39;
constexpr unsigned long ERROR_BROKEN_PIPE = 109;
constexpr unsigned long ERROR_DISK_FULL = 112;
constexpr unsigned long ERROR_NO_DATA = 232;          // the reader of a pipe is closing it

}  // namespace

std::uint16_t windows_failure_code(FailedCall /*call*/, unsigned long error) {
  // Device errors 19 to 31 are DOS's critical errors 0 to 12.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_LAST_CRITICAL) {
    return static_cast<std::uint16_t>(DEVICE_FAILURE_BASE + (error - ERROR_WRITE_PROTECT));
  }
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return DISK_FULL;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return WRITE_FAULT;
    default:
      // Below 256 Win32's numbers are DOS's own: 2, 3, 4, 5, 6 and the rest.
      return error != 0 && error < 256 ? static_cast<std::uint16_t>(error) : GENERAL_FAILURE;
  }
}

int windows_error_number(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

}  // namespace triplet::inline v1::platform
