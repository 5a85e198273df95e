// translate(): the run's core over the caller's memory, with no command line
// and no system call between them, and no check: nothing can fail in memory
// and no break comes.
#include "common/line_loop.h"
#include "core/stream_pair.h"
#include "core/text_translation.h"
#include "textio/memory_streams.h"
#include "triplet/triplet.h"

namespace triplet {
inline namespace v1 {
namespace {

class MemoryTranslation {
 public:
  MemoryTranslation(std::span<const std::uint8_t> source, std::span<std::uint8_t> code)
      : core_(source, code, core::NeverStop{}, common::chosen_line_loop()) {}

  // The code file's size.
  std::size_t translate() {
    static_cast<void>(core_.translate_text());
    return core_.code().close();
  }

 private:
  core::TextTranslation<textio::SpanSource, textio::SpanCode, core::NeverStop> core_;
};

}  // namespace

Translation translate(ByteView source, std::span<std::uint8_t> code) noexcept {
  MemoryTranslation translation(source.bytes(), code);
  const std::size_t size = translation.translate();
  return {size, size <= code.size()};
}

}  // inline namespace v1
}  // namespace triplet
