// A named file or a standard handle, read or written a piece at a time as a
// run reads its source and writes its code file: through SystemCalls, so
// that interrupted calls are made again, a non-blocking handle that is not
// ready is waited for, and partial writes are finished. Both are thin: they
// work on the state their owner keeps, over the platform they are made with
// for each call. The library's FileSource and StandardOutput are these over
// the system's own platform; the tests put a scripted one beneath them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "system_calls.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::textio {

class HandleReader {
 public:
  HandleReader(Platform& platform, detail::FileSourceState& state) : calls_(platform), state_(state) {}

  // Opens `name` for reading, or takes standard input for an empty name.
  // `buffer`, where not empty, takes what a read brings beyond what is
  // asked for; a terminal is read as asked, a line at a time.
  void open(const char* name, std::span<std::uint8_t> buffer);
  // Closes the handle that open() opened, if any.
  void close();

  [[nodiscard]] bool opened() const { return state_.handle.handle >= 0; }
  // The system's error number of the failed open or read, 0 for none.
  [[nodiscard]] int error() const { return state_.handle.error; }
  [[nodiscard]] bool terminal() const { return state_.handle.terminal; }
  // Up to into.size() bytes: a count, 0 at the end of the input, -1 when
  // the read failed (or the open did).
  std::ptrdiff_t read(std::span<std::uint8_t> into);

 private:
  std::ptrdiff_t read_handle(std::span<std::uint8_t> into);

  SystemCalls calls_;
  detail::FileSourceState& state_;
};

class HandleWriter {
 public:
  HandleWriter(Platform& platform, detail::HandleState& state) : calls_(platform), state_(state) {}

  // Takes standard output.
  void open();
  // False once a write or the close has failed: nothing more is written.
  bool write(std::span<const std::uint8_t> bytes);
  bool close();
  [[nodiscard]] int error() const { return state_.error; }
  [[nodiscard]] bool terminal() const { return state_.terminal; }

 private:
  SystemCalls calls_;
  detail::HandleState& state_;
};

}  // namespace triplet::inline v1::textio
