// FileSource and StandardOutput: the handle reader and writer over the
// system's own platform, which is made for each call and holds nothing the
// next call needs; the handle and what is known of it are the object's own.
#include "platform/native_platform.h"
#include "textio/handle_io.h"
#include "triplet/triplet.h"

namespace triplet {
inline namespace v1 {

void hold_closed_standard_handles() noexcept {
  platform::NativePlatform platform;
  platform.hold_closed_standard_handles();
}

FileSource::FileSource(const char* name, std::span<std::uint8_t> buffer) noexcept {
  platform::NativePlatform platform;
  textio::HandleReader(platform, state_).open(name, buffer);
}

FileSource::~FileSource() {
  platform::NativePlatform platform;
  textio::HandleReader(platform, state_).close();
}

int FileSource::error() const { return state_.handle.error; }

std::ptrdiff_t FileSource::read(std::span<std::uint8_t> into) {
  platform::NativePlatform platform;
  return textio::HandleReader(platform, state_).read(into);
}

bool FileSource::terminal() const { return state_.handle.terminal; }

StandardOutput::StandardOutput() noexcept {
  platform::NativePlatform platform;
  textio::HandleWriter(platform, state_).open();
}

bool StandardOutput::write(std::span<const std::uint8_t> bytes) {
  platform::NativePlatform platform;
  return textio::HandleWriter(platform, state_).write(bytes);
}

bool StandardOutput::close() {
  platform::NativePlatform platform;
  return textio::HandleWriter(platform, state_).close();
}

int StandardOutput::error() const { return state_.error; }

bool StandardOutput::terminal() const { return state_.terminal; }

}  // inline namespace v1
}  // namespace triplet
