// A platform over memory: standard input is a source held in memory and
// standard output a caller's buffer, both regular files to the streams. No
// call fails and no break comes, so a run over it is the run's rules alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace triplet::library {

class MemoryPlatform final : public Platform {
 public:
  MemoryPlatform(std::span<const std::uint8_t> source, std::span<std::uint8_t> code)
      : source_(source), code_(code) {}

  // How many bytes were written to standard output, those past the buffer's
  // end included.
  [[nodiscard]] std::size_t written() const { return written_; }

  int open_existing(const char* name) override;
  int create_file(const char* name) override;
  long read_bytes(int handle, std::uint8_t* into, std::size_t count) override;
  long write_bytes(int handle, const std::uint8_t* from, std::size_t count) override;
  int wait_until_ready(int handle, bool for_writing) override;
  int close_handle(int handle) override;
  HandleInfo query_handle(int handle) override;
  HandleInfo query_name(const char* name) override;
  void watch_for_break() override {}

 private:
  void end_now(int status) override;

  std::span<const std::uint8_t> source_;
  std::span<std::uint8_t> code_;
  std::size_t read_ = 0;
  std::size_t written_ = 0;
};

}  // namespace triplet::library
