#include "app/translation_run.h"

#if defined(_WIN32)
#include "platform/win32_platform.h"
using NativePlatform = triplet::platform::Win32Platform;
#else
#include "platform/posix_platform.h"
using NativePlatform = triplet::platform::PosixPlatform;
#endif

int main(int argc, char** argv) {
  NativePlatform platform;
  const triplet::app::RunEnd end = triplet::app::run_translation(platform, argc, argv);
  if (end.by_break) platform.end_after_break(end.status);
  platform.end_process(end.status);
}
