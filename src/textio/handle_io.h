// A named file or a standard handle, read or written a piece at a time as a
// run reads its source and writes its code file: through SystemCalls, so
// that interrupted calls are made again, a non-blocking handle that is not
// ready is waited for, and partial writes are finished. The library's
// FileSource and StandardOutput are these over the system's own platform;
// the tests put a scripted one beneath them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "system_calls.h"

namespace triplet::inline v1::textio {

class HandleReader {
 public:
  // Opens `name` for reading, or takes standard input for an empty name.
  // Closed standard handles are held first, so that the file takes none.
  // `buffer`, where not empty, takes what a read brings beyond what is
  // asked for; a terminal is read as asked, a line at a time.
  HandleReader(Platform& platform, const char* name, std::span<std::uint8_t> buffer);
  ~HandleReader();
  HandleReader(const HandleReader&) = delete;
  HandleReader& operator=(const HandleReader&) = delete;

  [[nodiscard]] bool opened() const { return handle_ >= 0; }
  // The system's error number of the failed open or read, 0 for none.
  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] bool terminal() const { return terminal_; }
  // Up to into.size() bytes: a count, 0 at the end of the input, -1 when
  // the read failed (or the open did).
  std::ptrdiff_t read(std::span<std::uint8_t> into);

 private:
  std::ptrdiff_t read_handle(std::span<std::uint8_t> into);

  SystemCalls calls_;
  int handle_ = -1;
  bool owns_handle_ = false;
  bool terminal_ = false;
  int error_ = 0;
  std::span<std::uint8_t> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

class HandleWriter {
 public:
  // Standard output, with closed standard handles held first.
  explicit HandleWriter(Platform& platform);

  // False once a write or the close has failed: nothing more is written.
  bool write(std::span<const std::uint8_t> bytes);
  bool close();
  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] bool terminal() const { return terminal_; }

 private:
  SystemCalls calls_;
  bool terminal_ = false;
  int error_ = 0;
};

}  // namespace triplet::inline v1::textio
