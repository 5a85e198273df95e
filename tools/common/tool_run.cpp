#include "tool_run.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#if !defined(_WIN32)
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace triplet::tools {
namespace {

// Each message is made at the start, so that a handler only writes it.
struct Message {
  std::array<char, 160> text{};
  std::size_t length = 0;

  void set(const char* program, const char* what) {
    const int made = std::snprintf(text.data(), text.size(), "%s: %s\n", program, what);
    length = made > 0 ? std::min(static_cast<std::size_t>(made), text.size() - 1) : 0;
  }
  [[noreturn]] void say_and_end() const {
#if defined(_WIN32)
    std::fwrite(text.data(), 1, length, stderr);
#else
    const ssize_t wrote = ::write(2, text.data(), length);  // safe in a signal handler
    static_cast<void>(wrote);
#endif
    std::_Exit(2);
  }
};

Message memory_fault;
Message out_of_memory;
Message unexpected_end;

[[noreturn]] void stop_out_of_memory() { out_of_memory.say_and_end(); }


#if !defined(_WIN32)
extern "C" void stop_at_memory_fault(int /*signal*/) { memory_fault.say_and_end(); }

// The handler runs on a stack of its own: the program's own may be what ran out.
void stop_at_memory_faults() {
  alignas(16) static char fault_stack[1 << 13];
  stack_t stack{};
  stack.ss_sp = fault_stack;
  stack.ss_size = sizeof fault_stack;
  if (::sigaltstack(&stack, nullptr) != 0) return;
  struct sigaction action {};
  action.sa_handler = stop_at_memory_fault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  ::sigaction(SIGSEGV, &action, nullptr);
  ::sigaction(SIGBUS, &action, nullptr);
}
#endif

#if defined(__GLIBC__)
// The heap grows by what it needs and a little, not by the 128 KiB the C
// library adds by default, so that a tool keeps within a tight limit on its
// address space as triplet does. Set before any allocation, the run-time
// library's own at start-up included.
[[gnu::constructor(101)]] void grow_the_heap_sparingly() { ::mallopt(M_TOP_PAD, 16 * 1024); }
#endif

}  // namespace

void stop_unexpectedly() { unexpected_end.say_and_end(); }

void stop_on_faults(const char* program) {
  memory_fault.set(program, "stopped by a memory fault: the stack is too small, or memory ran out");
  out_of_memory.set(program, "out of memory");
  unexpected_end.set(program, "stopped by an unexpected error");
  // Where memory is that short, even the exception that would say so may not be made.
  std::set_new_handler(stop_out_of_memory);
  std::set_terminate(stop_unexpectedly);
#if !defined(_WIN32)
  stop_at_memory_faults();
#endif
}

}  // namespace triplet::tools

#if defined(__GLIBCXX__)
// The run-time library's own end for an exception nothing catches, replaced:
// it would write the exception's type through a demangler of some 47 KiB,
// which a tool statically linked with the library then carries and maps.
// It ends the tool as the handler set above does.
namespace __gnu_cxx {
void __verbose_terminate_handler() { triplet::tools::stop_unexpectedly(); }
}  // namespace __gnu_cxx
#endif
