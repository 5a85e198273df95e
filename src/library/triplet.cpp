#include "triplet/triplet.h"

#include <new>

#include "app/translation_run.h"
#include "common/bounded_text.h"
#include "encoder/encoder.h"
#include "memory_platform.h"
#include "textio/source_stream.h"

namespace triplet {

std::size_t translate(std::span<const std::uint8_t> source, std::span<std::uint8_t> code) {
  library::MemoryPlatform platform(source, code);
  // No names: the run reads standard input and writes standard output.
  const char* const argv[] = {"triplet", nullptr};
  const app::RunEnd end = app::run_translation(platform, 1, argv);
  static_cast<void>(end);  // over memory no call fails and no break comes
  return platform.written();
}

namespace {

constexpr std::array<Mnemonic, encoder::OPERATION_TABLE.size()> make_mnemonics() {
  std::array<Mnemonic, encoder::OPERATION_TABLE.size()> all{};
  for (std::size_t index = 0; index < all.size(); ++index) {
    all[index] = {encoder::OPERATION_TABLE[index].mnemonic, encoder::OPERATION_TABLE[index].base_code};
  }
  return all;
}

constexpr auto MNEMONICS = make_mnemonics();
static_assert(FIRST_OPERAND_PLAIN == encoder::FIRST_OPERAND_PLAIN && SECOND_OPERAND_PLAIN == encoder::SECOND_OPERAND_PLAIN &&
              OPERAND_MARK == encoder::OPERAND_MARK);

}  // namespace

std::span<const Mnemonic> mnemonics() { return MNEMONICS; }

CodeRecord translate_line(std::span<const std::uint8_t> line, EncoderState& state) {
  encoder::EncoderState carried{state.operation_code, state.operand1, state.operand2};
  const app::CodeRecord record = app::make_code_record(encoder::translate_line(BoundedText(line), carried));
  state = {carried.operation_code, carried.operand1, carried.operand2};
  return record;
}

struct SourceLines::State {
  explicit State(std::span<const std::uint8_t> source)
      : platform(source, {}), context(platform), stream(context) {
    stream.bind_name("");
    stream.open_for_reading();
  }

  library::MemoryPlatform platform;
  textio::StreamContext context;
  textio::SourceStream stream;
  BoundedText line;
  bool header_read = false;
};

SourceLines::SourceLines(std::span<const std::uint8_t> source) {
  static_assert(sizeof(State) <= STATE_SIZE && alignof(State) <= alignof(std::max_align_t),
                "the reader's state fits the room the header keeps for it");
  new (storage_) State(source);
}

SourceLines::~SourceLines() { state().~State(); }

SourceLines::State& SourceLines::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

bool SourceLines::next(std::span<const std::uint8_t>& line) {
  State& reading = state();
  // As a run reads: the header line, then one line after each end test that is false.
  if (reading.header_read && reading.stream.at_end()) return false;
  reading.header_read = true;
  reading.stream.read_line(reading.line);
  line = reading.line.bytes();
  return true;
}

}  // namespace triplet
