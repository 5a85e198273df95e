// A platform whose standard input is a ByteSource: the source a reader of
// lines streams from. It keeps the last bytes it read, so that the reader can
// tell how a line ended, and counts them all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "triplet/triplet.h"

namespace triplet::library {

class SourcePlatform final : public Platform {
 public:
  explicit SourcePlatform(ByteSource& source) : source_(source) {}

  // How many bytes were read in all, and whether a read failed.
  [[nodiscard]] std::uint64_t bytes_read() const { return read_; }
  [[nodiscard]] bool failed() const { return failed_; }
  // The byte at `offset`, one of the last KEPT read.
  [[nodiscard]] std::uint8_t byte_at(std::uint64_t offset) const { return kept_[offset % KEPT]; }
  static constexpr std::size_t KEPT = 256;  // more than a stream holds unconsumed

  long read_bytes(int handle, std::uint8_t* into, std::size_t count) override;
  // Only standard input exists, a regular file to the stream.
  int open_existing(const char* name) override;
  int create_file(const char* name) override;
  long write_bytes(int handle, const std::uint8_t* from, std::size_t count) override;
  int wait_until_ready(int handle, bool for_writing) override;
  int close_handle(int handle) override;
  HandleInfo query_handle(int handle) override;
  HandleInfo query_name(const char* name) override;
  void watch_for_break() override {}

 private:
  void end_now(int status) override;

  ByteSource& source_;
  std::uint64_t read_ = 0;
  bool failed_ = false;
  std::array<std::uint8_t, KEPT> kept_{};
};

}  // namespace triplet::library
