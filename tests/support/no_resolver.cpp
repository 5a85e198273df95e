// A statically linked test program has no name resolver: the C library's
// getaddrinfo needs its shared modules at run time, and the linker warns of
// that wherever it is linked in. GoogleTest asks for it only to stream its
// results to a socket (--gtest_stream_result_to), which these tests never do.
// These stand in for the C library's two, so that the link takes neither and
// a request to stream fails plainly.
#include <netdb.h>

#include <cerrno>

extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** result) {
  *result = nullptr;
  errno = ENOSYS;
  return EAI_SYSTEM;
}

extern "C" void freeaddrinfo(addrinfo*) {}
