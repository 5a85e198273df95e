// Failure codes: DOS's numbers, so that the documented codes hold on every
// platform. Each platform turns its own error numbers into these.
#pragma once

#include <cstdint>

namespace triplet::inline v1::platform {

inline constexpr std::uint16_t FILE_NOT_FOUND = 2;
inline constexpr std::uint16_t PATH_NOT_FOUND = 3;
inline constexpr std::uint16_t TOO_MANY_OPEN_FILES = 4;
inline constexpr std::uint16_t ACCESS_DENIED = 5;
inline constexpr std::uint16_t INVALID_HANDLE = 6;
inline constexpr std::uint16_t DISK_FULL = 101;
inline constexpr std::uint16_t NOT_BOUND = 102;
inline constexpr std::uint16_t NOT_OPEN = 103;
inline constexpr std::uint16_t NOT_OPEN_FOR_READING = 104;
inline constexpr std::uint16_t NOT_OPEN_FOR_WRITING = 105;
inline constexpr std::uint16_t DEVICE_FAILURE_BASE = 150;
inline constexpr std::uint16_t WRITE_PROTECTED = DEVICE_FAILURE_BASE + 0;
inline constexpr std::uint16_t DRIVE_NOT_READY = DEVICE_FAILURE_BASE + 2;
inline constexpr std::uint16_t WRITE_FAULT = DEVICE_FAILURE_BASE + 10;
inline constexpr std::uint16_t READ_FAULT = DEVICE_FAILURE_BASE + 11;
inline constexpr std::uint16_t GENERAL_FAILURE = DEVICE_FAILURE_BASE + 12;

// The system call that failed; some errors mean different things there.
enum class FailedCall { open_source, create_code, read, write, close };

// The failure code for POSIX's errno `error` (positive) from `call`. Never 0,
// always below 256.
std::uint16_t posix_failure_code(FailedCall call, int error);

// The failure code for Win32's error `error` (from GetLastError) from `call`.
// Never 0, always below 256.
std::uint16_t windows_failure_code(FailedCall call, unsigned long error);

// The nearest POSIX error number for Win32's error `error`, so that a message
// says it in the words of the C library's strerror.
int windows_error_number(unsigned long error);

}  // namespace triplet::inline v1::platform
