#include "triplet/triplet.h"

#include <algorithm>
#include <new>

#include "core/text_translation.h"
#include "common/bounded_text.h"
#include "encoder/encoder.h"
#include "textio/byte_source_lines.h"

namespace triplet {
inline namespace v1 {

using common::BoundedText;

Version version() noexcept { return {TRIPLET_VERSION_MAJOR, TRIPLET_VERSION_MINOR, TRIPLET_VERSION_PATCH}; }

namespace {

constexpr std::array<Mnemonic, encoder::OPERATION_TABLE.size()> make_mnemonics() {
  std::array<Mnemonic, encoder::OPERATION_TABLE.size()> all{};
  for (std::size_t index = 0; index < all.size(); ++index) {
    all[index] = {encoder::OPERATION_TABLE[index].mnemonic, encoder::OPERATION_TABLE[index].base_code};
  }
  return all;
}

constexpr auto MNEMONICS = make_mnemonics();

}  // namespace

std::span<const Mnemonic> mnemonics() { return MNEMONICS; }

std::optional<std::uint16_t> base_code_of(ByteView word) noexcept {
  // No base code is this: the lookup leaves it where the word is none.
  constexpr std::uint16_t NONE = 0xFFFF;
  std::uint16_t code = NONE;
  encoder::lookup_operation(word.bytes(), code);
  return code == NONE ? std::nullopt : std::optional<std::uint16_t>(code);
}

// The encoder works on the public state itself.
CodeRecord translate_line(ByteView line, EncoderState& state) {
  return core::make_code_record(encoder::translate_line(BoundedText(line.bytes()), state));
}

InstructionFields split_fields(ByteView text) {
  const std::span<const std::uint8_t> line = text.bytes();
  // The encoder's own scan, over the line as translate_line holds it, each
  // field then placed in the caller's bytes. A cursor of 1 or more is where
  // the next field starts, behind a space; below 1, the line has ended.
  const BoundedText held(line);
  InstructionFields split;
  std::int16_t cursor = 1;
  for (std::size_t index = 0; index < split.fields.size(); ++index) {
    const bool reached = cursor >= 1 && split.reached == index;  // none after one not reached
    const std::size_t start = reached ? static_cast<std::size_t>(cursor - 1) : held.size();
    const std::span<const std::uint8_t> field = encoder::scan_field(held, cursor);
    split.starts[index] = start;
    split.fields[index] = line.subspan(start, field.size());
    if (reached) split.reached = index + 1;
  }
  // A space behind the third field: all after it is ignored.
  if (split.reached == 3 && cursor >= 1) {
    const auto rest = static_cast<std::size_t>(cursor - 1);
    split.ignored = line.subspan(rest, held.size() - rest);
  }
  return split;
}

OperandReading read_operand(ByteView bytes) {
  const std::span<const std::uint8_t> field = bytes.bytes();
  OperandReading reading;
  reading.marked = !field.empty() && field.front() == OPERAND_MARK;
  reading.numeral = reading.marked ? field.subspan(1) : field;
  reading.value = encoder::numeral_value(reading.numeral);
  for (const std::uint8_t byte : reading.numeral) {
    const std::int64_t weight = std::int64_t{byte} - '0';
    if (reading.exact && (__builtin_mul_overflow(reading.sum, 10, &reading.sum) ||
                          __builtin_add_overflow(reading.sum, weight, &reading.sum))) {
      reading.exact = false;
    }
  }
  if (!reading.exact) reading.sum = 0;
  return reading;
}

struct SourceLines::State {
  explicit State(ByteSource& source) : stream(source) {}
  State(ByteSource& source, std::uint64_t from) : stream(source), start(from), header_read(true) {}
  explicit State(std::span<const std::uint8_t> bytes) : stream(bytes) {}
  // From `from` on, past the header line.
  State(std::span<const std::uint8_t> bytes, std::uint64_t from)
      : stream(bytes.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(from, bytes.size())))),
        start(std::min<std::uint64_t>(from, bytes.size())), header_read(true) {}

  // What the text has taken in: the bytes read, as the stream holds them (a
  // terminal's Enter as CR LF), from where the reading started.
  [[nodiscard]] std::uint64_t landed() const {
    return start +
           static_cast<std::uint64_t>(static_cast<std::int64_t>(stream.bytes_read()) + stream.terminal_expansion());
  }
  // What the source has consumed: what landed, less what waits in the buffer.
  [[nodiscard]] std::uint64_t consumed() const { return landed() - stream.buffered(); }

  // Plain values, with no pointer into the state: a copy reads on from
  // where the original stands.
  textio::ByteSourceLines stream;
  std::uint64_t start = 0;  // the offset the reading started at
  BoundedText line;
  bool header_read = false;
  bool ended = false;
};

SourceLines::SourceLines(ByteView source) {
  static_assert(sizeof(State) <= STATE_SIZE && alignof(State) <= alignof(std::max_align_t),
                "the reader's state fits the room the header keeps for it");
  new (storage_) State(source.bytes());
}

SourceLines::SourceLines(ByteSource& source) { new (storage_) State(source); }

SourceLines::SourceLines(ByteView source, std::uint64_t from) { new (storage_) State(source.bytes(), from); }

SourceLines::SourceLines(ByteSource& source, std::uint64_t from) { new (storage_) State(source, from); }

// The one moved from is left ended.
SourceLines::SourceLines(SourceLines&& other) noexcept {
  new (storage_) State(other.state());
  other.state().ended = true;
}

SourceLines& SourceLines::operator=(SourceLines&& other) noexcept {
  if (this != &other) {
    state() = other.state();
    other.state().ended = true;
  }
  return *this;
}

SourceLines::~SourceLines() { state().~State(); }

SourceLines::State& SourceLines::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

const SourceLines::State& SourceLines::state() const {
  return *std::launder(reinterpret_cast<const State*>(storage_));
}

std::optional<Line> SourceLines::next() {
  State& reading = state();
  // As a run reads: the header line, then one line after each end test that is false.
  if (reading.ended || (reading.header_read && reading.stream.at_end())) {
    reading.ended = true;
    return std::nullopt;
  }
  Line line;
  const std::uint64_t start = reading.consumed();
  reading.stream.read_line(reading.line);
  const std::uint64_t stop = reading.consumed();
  line.text = reading.line.bytes();
  line.header = !reading.header_read;
  line.offset = start;
  line.raw_length = stop - start;
  line.end = reading.stream.last_line_end();
  line.skipped = line.raw_length - line_end_length(line.end) - line.text.size();
  reading.header_read = true;
  return line;
}

TextEnd SourceLines::end_reason() const {
  const State& reading = state();
  if (!reading.ended) return TextEnd::not_yet;
  if (reading.stream.failed()) return TextEnd::read_failed;
  // Only a Ctrl-Z stays unread once the text has ended.
  return reading.stream.buffered() != 0 ? TextEnd::end_mark : TextEnd::end_of_input;
}

int SourceLines::error() const { return state().stream.error(); }

CodeRecord SourceLines::translate_held_line(EncoderState& state) const {
  return core::make_code_record(encoder::translate_line(this->state().line, state));
}

std::uint64_t SourceLines::text_end() const { return state().consumed(); }

std::uint64_t SourceLines::bytes_read() const { return state().landed(); }

TranslatedLines::TranslatedLines(ByteView source, const LinePlace& from)
    : lines_(from.number > 1 ? SourceLines(source, from.offset) : SourceLines(source)),
      place_(from.number > 1 ? from : LinePlace{}) {}

TranslatedLines::TranslatedLines(ByteSource& source, const LinePlace& from)
    : lines_(from.number > 1 ? SourceLines(source, from.offset) : SourceLines(source)),
      place_(from.number > 1 ? from : LinePlace{}) {}

const TranslatedLine* TranslatedLines::next() {
  const std::optional<Line> line = lines_.next();
  if (!line) return nullptr;
  line_.line = *line;
  line_.number = place_.number++;
  line_.before = place_.state;
  if (line->header) {
    // The code file starts with the header line's copy and its CR LF.
    line_.record = {};
    line_.code_offset = 0;
    place_.code_offset = line->text.size() + textio::LINE_END.size();
  } else {
    line_.record = lines_.translate_held_line(place_.state);
    line_.code_offset = place_.code_offset;
    place_.code_offset += line_.record.size();
  }
  line_.after = place_.state;
  place_.offset = line->offset + line->raw_length;
  return &line_;
}

}  // inline namespace v1
}  // namespace triplet
