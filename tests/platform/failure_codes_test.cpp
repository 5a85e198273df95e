/*
 * Table tests for the functions that turn a system error into a number to report. On POSIX the
 * failed call counts as much as the error: ENOENT gives 2 when the source is opened but 3 when the
 * code file is created, and EIO gives 161, 160 or 162 for read, write or close. The Win32 tables
 * feed in plain error numbers, with no call to Windows.
 */
#include "platform/failure_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace triplet::platform {
namespace {

TEST(FailureCode, DosNumbersForLinuxErrors) {
  struct Case {
    FailedCall call;
    int error;
    std::uint16_t code;
  };
  // Not const, because rows are added below.
  std::vector<Case> cases{
      {FailedCall::open_source, ENOENT, 2},  {FailedCall::create_code, ENOENT, 3},
      {FailedCall::open_source, ENOTDIR, 3}, {FailedCall::create_code, ELOOP, 3},
      {FailedCall::open_source, ENAMETOOLONG, 3}, {FailedCall::open_source, EMFILE, 4},
      {FailedCall::create_code, ENFILE, 4},  {FailedCall::open_source, EACCES, 5},
      {FailedCall::create_code, EPERM, 5},   {FailedCall::create_code, EISDIR, 5},
      {FailedCall::create_code, ETXTBSY, 5}, {FailedCall::read, EISDIR, 5},
      {FailedCall::write, EBADF, 6},         {FailedCall::write, ENOSPC, 101},
      {FailedCall::write, EFBIG, 101},
      {FailedCall::create_code, ENOSPC, 162}, {FailedCall::create_code, EROFS, 150},
      {FailedCall::open_source, ENXIO, 152}, {FailedCall::read, ENODEV, 152},
      {FailedCall::read, EIO, 161},
      {FailedCall::write, EIO, 160},         {FailedCall::close, EIO, 162},
      {FailedCall::write, EPIPE, 160},       {FailedCall::read, EAGAIN, 162},
      {FailedCall::open_source, EINVAL, 162},
  };
#if defined(EDQUOT) && defined(ENOMEDIUM)
  // Not each C library defines these two names, and an undefined one in the list above would stop
  // the build.
  cases.push_back({FailedCall::write, EDQUOT, 101});
  cases.push_back({FailedCall::read, ENOMEDIUM, 152});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(posix_failure_code(c.call, c.error), c.code) << "errno " << c.error;
  }
}

TEST(FailureCode, DosNumbersForWin32Errors) {
  struct Case {
    unsigned long error;
    std::uint16_t code;
  };
  const std::vector<Case> cases{
      {2, 2},     {3, 3},      {4, 4},      {5, 5},      {6, 6},    {32, 32},
      {19, 150},  {21, 152},   {29, 160},   {30, 161},   {31, 162},  // device errors are DOS's critical errors
      {112, 101}, {39, 101},   {109, 160},  {232, 160},  {995, 162}, {0, 162},
      {255, 255}, {256, 162},  {257, 162},  {0x10002, 162},  // none of 256 and above may pass as its low byte
  };
  // 0x10002 has 2 in its low 16 bits, so narrowing the error to the code's type before the lookup
  // would report 2 here instead of 162.
  for (const Case& c : cases) {
    EXPECT_EQ(windows_failure_code(FailedCall::write, c.error), c.code) << "error " << c.error;
  }
}

// A companion's message says a Win32 error in the C library's words.
TEST(FailureCode, ErrorNumbersForWin32Errors) {
  const std::vector<std::pair<unsigned long, int>> cases{
      {2, ENOENT}, {3, ENOENT}, {4, EMFILE}, {5, EACCES}, {6, EBADF}, {19, EROFS},
      {39, ENOSPC}, {112, ENOSPC}, {109, EPIPE}, {232, EPIPE}, {31, EIO}, {0, EIO},
  };
  // Error 0 must still give a nonzero number, EIO, so that a failure is not worded as success.
  for (const auto& [error, number] : cases) EXPECT_EQ(windows_error_number(error), number) << "error " << error;
}

}  // namespace
}  // namespace triplet::platform
