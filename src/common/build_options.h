// What the build chose for the byte scans and the line loop. Both wide forms
// can be turned off (CMake: TRIPLET_SIMD, TRIPLET_FAST_PATH), so that the
// plain forms are built and checked by the same suites.
#pragma once

// The SSE2 forms of the 16-byte scans, where the target has SSE2; otherwise
// their word-wide forms.
#if defined(__SSE2__) && !defined(TRIPLET_NO_SIMD)
#define TRIPLET_USE_SSE2 1
#else
#define TRIPLET_USE_SSE2 0
#endif

namespace triplet {

// The fast path: short lines translated where they lie in the source buffer,
// and lines cut by its end carried to its front. Off, every line takes the
// general path: read line by line, scanned field by field.
#if defined(TRIPLET_PLAIN_PATH)
inline constexpr bool FAST_PATH = false;
#else
inline constexpr bool FAST_PATH = true;
#endif

}  // namespace triplet
