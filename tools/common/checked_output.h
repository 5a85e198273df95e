// The one way the companions write: standard output through a buffer of
// fixed size, every write checked, and the final flush and the close too.
// The first failure is kept and nothing is written after it, so a tool
// never ends as if its output had gone out when it had not.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace triplet::tools {

// The system's write and close of a handle, as the output makes them; the
// tests put calls that fail in their place.
struct OutputCalls {
  long (*write)(int handle, const void* bytes, std::size_t count);
  int (*close)(int handle);
};

inline long system_write(int handle, const void* bytes, std::size_t count) {
#if defined(_WIN32)
  return _write(handle, bytes, static_cast<unsigned>(count));
#else
  return ::write(handle, bytes, count);
#endif
}

inline int system_close(int handle) {
#if defined(_WIN32)
  return _close(handle);
#else
  return ::close(handle);
#endif
}

inline constexpr OutputCalls SYSTEM_CALLS{system_write, system_close};

class CheckedOutput {
 public:
  static constexpr int HANDLE = 1;  // standard output
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;

  explicit CheckedOutput(OutputCalls calls = SYSTEM_CALLS) : calls_(calls) {}
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  void put(std::string_view bytes) {
    while (!bytes.empty()) {
      if (used_ == buffer_.size()) write_out();
      const std::size_t taken = std::min(bytes.size(), buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes.data(), taken);
      used_ += taken;
      bytes.remove_prefix(taken);
    }
  }
  void put(char byte) {
    if (used_ == buffer_.size()) write_out();
    buffer_[used_++] = byte;
  }

  // Writes out what it holds and closes standard output, where a failure
  // that a file system reports late shows. True when every byte went out.
  bool finish() {
    write_out();
    if (calls_.close(HANDLE) != 0 && errno != EINTR && error_ == 0) error_ = errno;
    return error_ == 0;
  }

  // The first failure's error number, 0 for none.
  [[nodiscard]] int error() const { return error_; }

 private:
  void write_out() {
    const char* from = buffer_.data();
    std::size_t left = used_;
    used_ = 0;
    while (left != 0 && error_ == 0) {
      const long wrote = calls_.write(HANDLE, from, left);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) {
        error_ = errno;
      } else if (wrote == 0) {
        error_ = ENOSPC;  // a write that takes nothing would take nothing again
      } else {
        from += wrote;
        left -= static_cast<std::size_t>(wrote);
      }
    }
  }

  OutputCalls calls_;
  std::array<char, BUFFER_SIZE> buffer_{};
  std::size_t used_ = 0;
  int error_ = 0;
};

// A tool's end: `status` when its output went out whole; otherwise the
// failure said in one line, as `program`, and 2.
inline int end_with(CheckedOutput& out, const char* program, int status) {
  if (out.finish()) return status;
  std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(out.error()));
  return 2;
}

// The end of a run that only shows a text (--help, --version), written and
// checked as any output.
inline int show_and_end(CheckedOutput& out, const char* program, std::string_view text) {
  out.put(text);
  return end_with(out, program, 0);
}

}  // namespace triplet::tools
