#include "triplet/triplet.h"

#include <algorithm>
#include <utility>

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

namespace {

// What the text has taken in: the bytes read, as the buffer holds them (a
// terminal's Enter as CR LF), from where the reading started.
std::uint64_t landed(const detail::SourceLinesState& state) {
  const std::int64_t landed_here = static_cast<std::int64_t>(state.read) + textio::terminal_expansion_of(state.buffer);
  return state.start + static_cast<std::uint64_t>(landed_here);
}
// What the source has consumed: what landed, less what waits in the buffer.
std::uint64_t consumed(const detail::SourceLinesState& state) {
  return landed(state) - textio::buffered_bytes(state.buffer);
}

}  // namespace

SourceLines::SourceLines(ByteView source) : SourceLines(source, LinePlace{}) {}

SourceLines::SourceLines(ByteSource& source) : SourceLines(source, LinePlace{}) {}

SourceLines::SourceLines(ByteView source, const LinePlace& from) {
  const std::span<const std::uint8_t> bytes = source.bytes();
  state_.header_read = from.past_header();
  state_.start = state_.header_read ? std::min<std::uint64_t>(from.offset, bytes.size()) : 0;
  textio::ByteSourceLines::start(state_, bytes.subspan(static_cast<std::size_t>(state_.start)));
}

SourceLines::SourceLines(ByteSource& source, const LinePlace& from) {
  state_.header_read = from.past_header();
  state_.start = state_.header_read ? from.offset : 0;
  textio::ByteSourceLines::start(state_, source);
}

// The state is plain values, which a move copies; the one moved from is
// left ended.
SourceLines::SourceLines(SourceLines&& other) noexcept : state_(std::move(other.state_)) { other.state_.ended = true; }

SourceLines& SourceLines::operator=(SourceLines&& other) noexcept {
  if (this != &other) {
    state_ = std::move(other.state_);
    other.state_.ended = true;
  }
  return *this;
}

std::optional<Line> SourceLines::next() {
  textio::ByteSourceLines stream(state_);
  // As a run reads: the header line, then one line after each end test that is false.
  if (state_.ended || (state_.header_read && stream.at_end())) {
    state_.ended = true;
    return std::nullopt;
  }
  Line line;
  const std::uint64_t start = consumed(state_);
  stream.read_line(state_.line);
  const std::uint64_t stop = consumed(state_);
  line.text = state_.line.bytes();
  line.header = !state_.header_read;
  line.offset = start;
  line.raw_length = stop - start;
  line.end = stream.last_line_end();
  line.skipped = line.raw_length - line_end_length(line.end) - line.text.size();
  state_.header_read = true;
  return line;
}

TextEnd SourceLines::end_reason() const {
  if (!state_.ended) return TextEnd::not_yet;
  if (state_.failed) return TextEnd::read_failed;
  // Only a Ctrl-Z stays unread once the text has ended.
  return textio::buffered_bytes(state_.buffer) != 0 ? TextEnd::end_mark : TextEnd::end_of_input;
}

int SourceLines::error() const { return state_.error; }

CodeRecord SourceLines::translate_held_line(EncoderState& state) const {
  return core::make_code_record(encoder::translate_line(state_.line, state));
}

std::uint64_t SourceLines::text_end() const { return consumed(state_); }

std::uint64_t SourceLines::bytes_read() const { return landed(state_); }

TranslatedLines::TranslatedLines(ByteView source, const LinePlace& from)
    : lines_(source, from), place_(from.past_header() ? from : LinePlace{}) {}

TranslatedLines::TranslatedLines(ByteSource& source, const LinePlace& from)
    : lines_(source, from), place_(from.past_header() ? from : LinePlace{}) {}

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

DocumentLines::DocumentLines(ByteView source, const DocumentPlace& from)
    : source_(source.bytes()), lines_(source, from.run),
      place_(from.run.past_header() ? from : DocumentPlace{}) {}

const DocumentLine* DocumentLines::next() {
  const TranslatedLine* translated = lines_.next();
  if (translated == nullptr) return nullptr;
  const Line& line = translated->line;
  const std::span<const std::uint8_t> taken =
      source_.subspan(static_cast<std::size_t>(line.offset), static_cast<std::size_t>(line.raw_length));
  line_.translated = *translated;
  line_.bytes = taken.first(static_cast<std::size_t>(line.raw_length - line_end_length(line.end)));
  line_.editor_line = place_.editor_line;
  // The breaks in all the line takes, its end included: a run's line end is
  // whole in it, so no break of the editor's crosses into the next line.
  EditorLineBreaks breaks(line.offset);
  breaks.scan(taken, [this](std::uint64_t, std::uint64_t) { ++place_.editor_line; }, [](std::uint64_t) {});
  place_.run = lines_.place();
  return &line_;
}

}  // inline namespace v1
}  // namespace triplet
