// A companion's input: a named file or standard input, read through its
// handle.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "triplet/triplet.h"

namespace triplet::tools {

class FileSource final : public ByteSource {
 public:
  // "-" is standard input. Whether the file opened, and why not, is asked
  // of opened() and error().
  explicit FileSource(const std::string& path) {
    if (path == "-") return;
#if defined(_WIN32)
    handle_ = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (handle_ < 0) error_ = errno;
  }
  ~FileSource() override {
    if (handle_ > 0) {
#if defined(_WIN32)
      _close(handle_);
#else
      ::close(handle_);
#endif
    }
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  [[nodiscard]] bool opened() const { return handle_ >= 0; }
  // The error number of the failed open or read, 0 for none.
  [[nodiscard]] int error() const { return error_; }

  // From a buffer of its own, refilled by reads of up to its size: the
  // reader asks for 128 bytes at a time, and a call for each would cost
  // more than the rest of the work. A read returns what it has (a terminal's
  // a line at a time), so nothing waits for a buffer to fill.
  long read(std::span<std::uint8_t> into) override {
    // A reader with a buffer as large as this one's reads into it directly.
    if (next_ == end_ && into.size() >= buffer_.size()) return read_handle(into);
    if (next_ == end_) {
      const long got = read_handle(buffer_);
      if (got <= 0) return got;
      next_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t moved = std::min(into.size(), end_ - next_);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), moved, into.begin());
    next_ += moved;
    return static_cast<long>(moved);
  }

 private:
  long read_handle(std::span<std::uint8_t> into) {
    for (;;) {
#if defined(_WIN32)
      const long got = _read(handle_, into.data(), static_cast<unsigned>(into.size()));
#else
      const long got = ::read(handle_, into.data(), into.size());
#endif
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      error_ = errno;
      return -1;
    }
  }

  std::array<std::uint8_t, 1 << 16> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  int handle_ = 0;  // standard input unless a file is named
  int error_ = 0;
};

}  // namespace triplet::tools
