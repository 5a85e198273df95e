// translate(): the run's core over the caller's memory, with no command line
// and no system call between them.
#include "app/translation_core.h"
#include "common/line_loop.h"
#include "textio/memory_streams.h"
#include "triplet/triplet.h"

namespace triplet {
inline namespace v1 {
namespace {

using MemoryCore = app::TextTranslation<textio::SpanSource, textio::SpanCode, class MemoryTranslation>;

// Nothing can fail in memory and no break comes: no check ever stops it.
class MemoryTranslation final : private MemoryCore {
 public:
  MemoryTranslation(std::span<const std::uint8_t> source, std::span<std::uint8_t> code)
      : MemoryCore(source, code, common::chosen_line_loop()) {}

  // The code file's size.
  std::size_t translate() {
    static_cast<void>(translate_text());
    return code_.close();
  }

 private:
  friend MemoryCore;
  static constexpr bool must_stop() { return false; }
  static app::RunEnd stop_at(app::CheckSite /*site*/) { return {}; }
};

}  // namespace

Translation translate(ByteView source, std::span<std::uint8_t> code) noexcept {
  MemoryTranslation translation(source.bytes(), code);
  const std::size_t size = translation.translate();
  return {size, size <= code.size()};
}

}  // inline namespace v1
}  // namespace triplet
