// A platform over the caller's bytes: standard input is a ByteSource (a
// source held in memory, or one a reader of lines streams from), standard
// output a caller's buffer, both regular files to the streams. No call of its
// own fails and no break comes, so a run over it is the run's rules alone.
// It counts the bytes read, so that a reader of lines can tell where each
// line stands. Standard input is a terminal where the ByteSource says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::library {

using namespace common;
using namespace platform;

class MemoryPlatform final : public Platform {
 public:
  MemoryPlatform(ByteSource& source, std::span<std::uint8_t> code) : source_(source), code_(code) {}
  // What `other` has read and written so far, reading on from `source`.
  MemoryPlatform(const MemoryPlatform& other, ByteSource& source)
      : source_(source), code_(other.code_), written_(other.written_), read_(other.read_), failed_(other.failed_),
        read_error_(other.read_error_) {}

  // How many bytes were written to standard output, those past the buffer's
  // end included.
  [[nodiscard]] std::size_t written() const { return written_; }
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
  std::span<std::uint8_t> code_;
  std::size_t written_ = 0;
  std::uint64_t read_ = 0;
  bool failed_ = false;
  int read_error_ = 0;
};

}  // namespace triplet::inline v1::library
