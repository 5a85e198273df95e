#include "win32_platform.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/failure_codes.h"

namespace triplet::inline v1::platform {
namespace {

Platform* watching = nullptr;
HANDLE main_thread = nullptr;

// Runs on a thread of its own: records the request, and ends a read or write
// that the main thread is blocked in, so that the run can act on it.
BOOL WINAPI note_break(DWORD event) {
  // FALSE passes other events, such as a closing console, on to the next handler.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // Windows has no signal to end by: every break ends with the break status.
  if (watching != nullptr) watching->record_break(0);
  // Comes after the recording, so that when the cancelled call returns as INTERRUPTED there is a
  // break to find.
  if (main_thread != nullptr) CancelSynchronousIo(main_thread);
  return TRUE;
}

HandleInfo describe(HANDLE handle) {
  HandleInfo info;
  const DWORD type = GetFileType(handle);
  // FILE_TYPE_UNKNOWN can also be a valid answer; only the last error tells it from a failed
  // query.
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return info;
  info.known = true;
  info.char_device = type == FILE_TYPE_CHAR;
  BY_HANDLE_FILE_INFORMATION file{};
  // Where this second query fails, the handle stays known, but with no kind set and a device and
  // inode of 0.
  if (type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &file) != 0) {
    info.directory = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular_file = !info.directory;
    info.device = file.dwVolumeSerialNumber;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // give 0x100000005.
    info.inode = (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) | file.nFileIndexLow;
  }
  // The console hands over CR LF for Enter already: nothing to translate.
  info.terminal = false;
  return info;
}

// Win32 handles are pointers, but the system keeps their values within 32
// bits (so that 32-bit processes can share them), and one it opens is never
// 0, 1 or 2, the numbers the streams give the standard handles. So a handle
// is numbered by its own value, and nothing needs a table of them.
HANDLE handle_of(int handle) {
  switch (handle) {
    case Platform::STANDARD_INPUT: return GetStdHandle(STD_INPUT_HANDLE);
    case Platform::STANDARD_OUTPUT: return GetStdHandle(STD_OUTPUT_HANDLE);
    case Platform::STANDARD_ERROR: return GetStdHandle(STD_ERROR_HANDLE);
    default: break;
  }
  return handle > Platform::STANDARD_ERROR ? reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)) : nullptr;
}

// The number of a handle just opened; one whose value could not be told from
// a standard handle's or a failure's is closed and fails as one too many.
int number_of(HANDLE handle) {
  const auto value = reinterpret_cast<std::intptr_t>(handle);
  if (value > Platform::STANDARD_ERROR && value <= INT_MAX) return static_cast<int>(value);
  CloseHandle(handle);
  return -static_cast<int>(TOO_MANY_OPEN_FILES);
}

}  // namespace

long Win32Platform::failure(FailedCall call) {
  const DWORD error = GetLastError();
  // This is how a call ended by note_break's CancelSynchronousIo fails; it is no error, so none is
  // noted.
  if (error == ERROR_OPERATION_ABORTED) return INTERRUPTED;
  // A full disk (112), for example, is noted as ENOSPC and returned as -101.
  note_error(windows_error_number(error));
  return -static_cast<long>(windows_failure_code(call, error));
}

int Win32Platform::open_existing(const char* name) {
  HANDLE handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(failure(FailedCall::open_source));
  return number_of(handle);
}

int Win32Platform::create_file(const char* name) {
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(failure(FailedCall::create_code));
  return number_of(handle);
}

// A result of 0 means the end of the input. Left to failure, a broken pipe would come out as a
// write fault, -160.
long Win32Platform::read_bytes(int handle, std::uint8_t* into, std::size_t count) {
  DWORD got = 0;
  if (ReadFile(handle_of(handle), into, static_cast<DWORD>(count), &got, nullptr) != 0) return static_cast<long>(got);
  // A pipe whose writer has gone is at its end.
  if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
  return failure(FailedCall::read);
}

long Win32Platform::write_bytes(int handle, const std::uint8_t* from, std::size_t count) {
  DWORD wrote = 0;
  if (WriteFile(handle_of(handle), from, static_cast<DWORD>(count), &wrote, nullptr) != 0) {
    return static_cast<long>(wrote);
  }
  return failure(FailedCall::write);
}

// Handles here are never non-blocking: no call gives WOULD_BLOCK.
int Win32Platform::wait_until_ready(int /*handle*/, bool /*for_writing*/) { return 0; }

int Win32Platform::close_handle(int handle) {
  void* const closing = handle_of(handle);
  if (closing != nullptr && CloseHandle(closing) != 0) return 0;
  if (closing == nullptr) {
    note_error(EBADF);
    return -static_cast<int>(INVALID_HANDLE);
  }
  return static_cast<int>(failure(FailedCall::close));
}

HandleInfo Win32Platform::query_handle(int handle) { return describe(handle_of(handle)); }

HandleInfo Win32Platform::query_name(const char* name) {
  // Access 0 asks for attributes only, so a file that may not be read can still be described;
  // without FILE_FLAG_BACKUP_SEMANTICS a directory would not open.
  HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const HandleInfo info = describe(handle);
  CloseHandle(handle);
  return info;
}

void Win32Platform::watch_for_break() {
  watching = this;
  // GetCurrentThread gives a pseudo handle that means whichever thread uses it; only a duplicate
  // names this thread when note_break uses it from its own.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  // Registered last, so that the first break finds both pointers set.
  SetConsoleCtrlHandler(note_break, TRUE);
}

void Win32Platform::end_now(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace triplet::inline v1::platform
