/*
 * Maps an errno value to one of DOS's failure codes in a single switch; the failed call matters
 * only for a missing name, a lack of space and EIO.
 */
#include "platform/failure_codes.h"

#include <cerrno>

namespace triplet::inline v1::platform {

std::uint16_t posix_failure_code(FailedCall call, int error) {
  switch (error) {
    case ENOENT:
      // With O_CREAT a missing file is no error, so ENOENT then means a missing folder on the way.
      return call == FailedCall::open_source ? FILE_NOT_FOUND : PATH_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return ACCESS_DENIED;
    case EBADF:
      return INVALID_HANDLE;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return call == FailedCall::write ? DISK_FULL : GENERAL_FAILURE;
    case EROFS:
      return WRITE_PROTECTED;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return DRIVE_NOT_READY;
    case EPIPE:
      return WRITE_FAULT;
    case EIO:
      if (call == FailedCall::read) return READ_FAULT;
      if (call == FailedCall::write) return WRITE_FAULT;
      return GENERAL_FAILURE;
    default:
      // EAGAIN, as wait_until_ready passes it, lands here: 150 + 12 = 162.
      return GENERAL_FAILURE;
  }
}

}  // namespace triplet::inline v1::platform
