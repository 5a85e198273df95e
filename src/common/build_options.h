// What the build chose for the byte scans and the line loop. Two switches
// turn a form off (CMake: TRIPLET_SIMD, TRIPLET_DISPATCH), so that the
// plainer forms are built and checked by the same suites. (The general path
// needs no build of its own: it is a form of the line loop, forced by name.)
#pragma once

// The SSE2 forms of the 16-byte scans, where the target has SSE2; otherwise
// their word-wide forms.
#if defined(__SSE2__) && !defined(TRIPLET_NO_SIMD)
#define TRIPLET_USE_SSE2 1
#else
#define TRIPLET_USE_SSE2 0
#endif

// A second form of the line loop for processors with AVX, BMI1 and BMI2,
// chosen when the run starts: the same code, its 16-byte compares in the
// three-operand form that needs no copies, each lowest set bit cleared in one
// instruction, and shifts by a variable count in any register. Built by g++
// and clang for x86-64 on ELF systems.
#if TRIPLET_USE_SSE2 && defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(TRIPLET_NO_DISPATCH)
#define TRIPLET_AVX_DISPATCH 1
#else
#define TRIPLET_AVX_DISPATCH 0
#endif
