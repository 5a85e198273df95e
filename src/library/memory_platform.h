// A platform over a ByteSource, for a reader of lines: standard input is
// the source (a source held in memory, or one a reader of lines streams
// from), a regular file to the stream, or a terminal where the ByteSource
// says so. Nothing is written through it, no call of its own fails and no
// break comes, so a reading over it is the line rules alone. It counts the
// bytes read, so that a reader of lines can tell where each line stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::library {

using namespace platform;

class MemoryPlatform final : public Platform {
 public:
  explicit MemoryPlatform(ByteSource& source) : source_(source) {}
  // What `other` has read so far, reading on from `source`.
  MemoryPlatform(const MemoryPlatform& other, ByteSource& source)
      : source_(source), read_(other.read_), failed_(other.failed_), read_error_(other.read_error_) {}

  // How many bytes were read in all, and whether a read of the source failed.
  [[nodiscard]] std::uint64_t bytes_read() const { return read_; }
  [[nodiscard]] bool failed() const { return failed_; }
  // The source's cause for that failed read.
  [[nodiscard]] int read_error() const { return read_error_; }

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

  ByteSource& source_;
  std::uint64_t read_ = 0;
  bool failed_ = false;
  int read_error_ = 0;
};

}  // namespace triplet::inline v1::library
