// The platform layer of the system the build is for.
#pragma once

#if defined(_WIN32)
#include "platform/win32_platform.h"
namespace triplet::inline v1::platform {
using NativePlatform = Win32Platform;
}
#else
#include "platform/posix_platform.h"
namespace triplet::inline v1::platform {
using NativePlatform = PosixPlatform;
}
#endif
