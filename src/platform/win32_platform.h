// The platform layer on the Win32 API.
#pragma once

#include "platform.h"
#include "platform/failure_codes.h"

namespace triplet::inline v1::platform {

class Win32Platform final : public Platform {
 public:
  int open_existing(const char* name) override;
  int create_file(const char* name) override;
  long read_bytes(int handle, std::uint8_t* into, std::size_t count) override;
  long write_bytes(int handle, const std::uint8_t* from, std::size_t count) override;
  int wait_until_ready(int handle, bool for_writing) override;
  int close_handle(int handle) override;
  HandleInfo query_handle(int handle) override;
  HandleInfo query_name(const char* name) override;
  void watch_for_break() override;

 private:
  // The failure GetLastError says of `call`, which is noted.
  long failure(FailedCall call);
  void end_now(int status) override;
};

}  // namespace triplet::inline v1::platform
