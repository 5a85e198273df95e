// FileSource and StandardOutput: the handle reader and writer over the
// system's own platform, each in the room its public class keeps for it.
#include <new>

#include "platform/native_platform.h"
#include "textio/handle_io.h"
#include "triplet/triplet.h"

namespace triplet {
inline namespace v1 {

void hold_closed_standard_handles() noexcept {
  platform::NativePlatform platform;
  platform.hold_closed_standard_handles();
}

struct FileSource::State {
  State(const char* name, std::span<std::uint8_t> buffer) : reader(platform, name, buffer) {}
  platform::NativePlatform platform;
  textio::HandleReader reader;
};

FileSource::FileSource(const char* name, std::span<std::uint8_t> buffer) noexcept {
  static_assert(sizeof(State) <= STATE_SIZE && alignof(State) <= alignof(std::max_align_t),
                "the source's state fits the room the header keeps for it");
  new (storage_) State(name, buffer);
}

FileSource::~FileSource() { state().~State(); }

FileSource::State& FileSource::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

const FileSource::State& FileSource::state() const { return *std::launder(reinterpret_cast<const State*>(storage_)); }

int FileSource::error() const { return state().reader.error(); }

std::ptrdiff_t FileSource::read(std::span<std::uint8_t> into) { return state().reader.read(into); }

bool FileSource::terminal() const { return state().reader.terminal(); }

struct StandardOutput::State {
  State() : writer(platform) {}
  platform::NativePlatform platform;
  textio::HandleWriter writer;
};

StandardOutput::StandardOutput() noexcept {
  static_assert(sizeof(State) <= STATE_SIZE && alignof(State) <= alignof(std::max_align_t),
                "the output's state fits the room the header keeps for it");
  new (storage_) State();
}

StandardOutput::~StandardOutput() { state().~State(); }

StandardOutput::State& StandardOutput::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

const StandardOutput::State& StandardOutput::state() const {
  return *std::launder(reinterpret_cast<const State*>(storage_));
}

bool StandardOutput::write(std::span<const std::uint8_t> bytes) { return state().writer.write(bytes); }

bool StandardOutput::close() { return state().writer.close(); }

int StandardOutput::error() const { return state().writer.error(); }

bool StandardOutput::terminal() const { return state().writer.terminal(); }

}  // inline namespace v1
}  // namespace triplet
