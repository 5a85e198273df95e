#include "code_reading.h"

#include "tool_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace triplet::dump {
namespace {

// What an operand of each form adds to the operation code.
constexpr std::uint16_t first_adds(Form form) { return form == Form::plain ? FIRST_OPERAND_PLAIN : 0; }
constexpr std::uint16_t second_adds(Form form) { return form == Form::plain ? SECOND_OPERAND_PLAIN : 0; }

// How plain a reading is: the fewer marks, the simpler. (A mnemonic always
// comes before a carried code: read_record asks for one first.)
constexpr int cost(Form first, Form second) {
  return (first == Form::marked ? 1 : 0) + (second == Form::marked ? 1 : 0);
}

void append_number(std::uint64_t value, std::string& out) {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(digits + sizeof digits - count, count);
}

// The decimal numerals of 0 to 255, each with its length, for the values of
// every record.
struct Numeral {
  std::array<char, 4> digits;  // three used at most: one word to copy
  std::uint8_t length;
};

constexpr std::array<Numeral, 256> make_numerals() {
  std::array<Numeral, 256> all{};
  for (unsigned value = 0; value < 256; ++value) {
    Numeral& numeral = all[value];
    if (value >= 100) numeral.digits[numeral.length++] = static_cast<char>('0' + value / 100);
    if (value >= 10) numeral.digits[numeral.length++] = static_cast<char>('0' + value / 10 % 10);
    numeral.digits[numeral.length++] = static_cast<char>('0' + value % 10);
  }
  return all;
}

constexpr std::array<Numeral, 256> NUMERALS = make_numerals();

// Each mnemonic, and "carry" for a line with none, in one word to copy.
struct FirstField {
  std::array<char, 8> bytes;
  std::size_t length;
};

std::vector<FirstField> make_first_fields() {
  std::vector<FirstField> all;
  for (const Mnemonic& mnemonic : mnemonics()) {
    FirstField field{{}, mnemonic.name.size()};
    std::copy(mnemonic.name.begin(), mnemonic.name.end(), field.bytes.begin());
    all.push_back(field);
  }
  all.push_back({{'c', 'a', 'r', 'r', 'y'}, 5});  // no mnemonic: the code carries over
  return all;
}

const std::vector<FirstField> FIRST_FIELDS = make_first_fields();

// Writes the operand at `to`, and up to four bytes more that the next
// write covers; returns where the operand ends.
char* put_operand(Form form, std::uint8_t value, char* to) {
  *to = static_cast<char>(OPERAND_MARK);
  to += form == Form::marked ? 1 : 0;
  const Numeral& numeral = NUMERALS[value];
  std::memcpy(to, numeral.digits.data(), numeral.digits.size());
  return to + numeral.length;
}

}  // namespace

namespace {

struct Candidate {
  std::uint8_t mnemonic;  // its index in mnemonics()
  Form first;
  Form second;
};

// For each operation code byte, the mnemonic readings that reach it, the
// simplest first: at most two forms for each of the four additions.
struct Candidates {
  std::array<Candidate, 8> list{};
  std::size_t count = 0;
};

std::array<Candidates, 256> make_candidates() {
  std::array<Candidates, 256> all{};
  for (const int wanted_cost : {0, 1, 2}) {
    for (std::size_t index = 0; index < mnemonics().size(); ++index) {
      for (const Form first : {Form::plain, Form::marked}) {
        for (const Form second : {Form::plain, Form::empty, Form::marked}) {
          if (cost(first, second) != wanted_cost) continue;
          const auto code =
              static_cast<std::uint8_t>(mnemonics()[index].base_code + first_adds(first) + second_adds(second));
          Candidates& reach = all[code];
          reach.list.at(reach.count++) = {static_cast<std::uint8_t>(index), first, second};
        }
      }
    }
  }
  return all;
}

const std::array<Candidates, 256>& candidates() {
  static const std::array<Candidates, 256> all = make_candidates();
  return all;
}

// For each difference between a record's code and the code before, the
// operand forms that add it, the simplest first.
constexpr std::array<Candidates, 256> make_carried_forms() {
  std::array<Candidates, 256> all{};
  for (const int wanted_cost : {0, 1, 2}) {
    for (const Form first : {Form::plain, Form::marked}) {
      for (const Form second : {Form::plain, Form::empty, Form::marked}) {
        if (cost(first, second) != wanted_cost) continue;
        Candidates& reach = all[first_adds(first) + second_adds(second)];
        reach.list[reach.count++] = {0, first, second};
      }
    }
  }
  return all;
}

const std::array<Candidates, 256>& carried_forms() {
  static constexpr std::array<Candidates, 256> all = make_carried_forms();
  return all;
}

}  // namespace

namespace {

// The simplest reading among `reach`, and how many readings there are, for
// a second value that may or may not be the one carried.
struct Choice {
  std::uint8_t readings = 0;
  Candidate best{};
};

using Choices = std::array<std::array<Choice, 256>, 2>;  // [second may be empty][code or difference]

Choices make_choices(const std::array<Candidates, 256>& reaches) {
  Choices all{};
  for (const bool may_be_empty : {false, true}) {
    for (std::size_t code = 0; code < 256; ++code) {
      Choice& choice = all[may_be_empty ? 1 : 0][code];
      for (std::size_t index = 0; index < reaches[code].count; ++index) {
        const Candidate& candidate = reaches[code].list[index];
        if (candidate.second == Form::empty && !may_be_empty) continue;
        if (choice.readings++ == 0) choice.best = candidate;
      }
    }
  }
  return all;
}

const Choices MNEMONIC_CHOICES = make_choices(candidates());
const Choices CARRIED_CHOICES = make_choices(carried_forms());

}  // namespace

Reading read_record(const CodeRecord& record, const EncoderState& before) {
  const RecordValues values = values_of(record);
  const std::uint8_t code = values.operation_code;
  Reading reading;
  reading.value1 = values.operand1;
  reading.value2 = values.operand2;
  const std::size_t may_be_empty = reading.value2 == before.operand2 ? 1 : 0;
  const Choice& named = MNEMONIC_CHOICES[may_be_empty][code];
  // With no mnemonic, the code carries from the record before.
  const Choice& carried = CARRIED_CHOICES[may_be_empty][static_cast<std::uint8_t>(code - before.operation_code)];
  reading.readings = named.readings + carried.readings;
  const Candidate& best = named.readings != 0 ? named.best : carried.best;
  reading.carried_code = named.readings == 0;
  if (reading.carried_code) {
    reading.base_code = before.operation_code;
  } else {
    reading.mnemonic = best.mnemonic;
    reading.base_code = mnemonics()[best.mnemonic].base_code;
  }
  reading.first = best.first;
  reading.second = best.second;
  return reading;
}

EncoderState state_after(const Reading& reading) {
  return {static_cast<std::uint16_t>(reading.base_code + first_adds(reading.first) + second_adds(reading.second)),
          reading.value1, reading.value2};
}

void append_line(const Reading& reading, std::string& out, std::string_view line_end) {
  // A first field that is no mnemonic keeps the code of the line before.
  const FirstField& field = FIRST_FIELDS[reading.carried_code ? mnemonics().size() : reading.mnemonic];
  char line[40];  // a mnemonic of at most 6 bytes, two spaces, two marked numerals, the line end
  std::memcpy(line, field.bytes.data(), field.bytes.size());
  char* end = line + field.length;
  *end++ = ' ';
  end = put_operand(reading.first, reading.value1, end);
  if (reading.second != Form::empty) {
    *end++ = ' ';
    end = put_operand(reading.second, reading.value2, end);
  }
  for (const char byte : line_end.substr(0, 2)) *end++ = byte;
  out.append(line, static_cast<std::size_t>(end - line));
}

void append_description(const Reading& reading, std::string& out) {
  constexpr std::array<std::string_view, 3> FORMS{"plain ", "marked ", "empty, "};
  out += reading.carried_code ? std::string_view("the code before, carried") : mnemonics()[reading.mnemonic].name;
  out += "; first ";
  out += FORMS[static_cast<std::size_t>(reading.first)];
  append_number(reading.value1, out);
  out += ", second ";
  out += FORMS[static_cast<std::size_t>(reading.second)];
  append_number(reading.value2, out);
  if (reading.second == Form::empty) out += " carried";
  if (reading.readings > 1) {
    out += " (the simplest of ";
    append_number(static_cast<std::size_t>(reading.readings), out);
    out += " readings)";
  }
}

namespace {

// The code file's bytes, taken from a fixed buffer that refills from the source.
class CodeBytes {
 public:
  explicit CodeBytes(ByteSource& source) : source_(source) {}

  // Up to into.size() bytes: fewer only at the end of the input or after a failed read.
  std::size_t take(std::span<std::uint8_t> into) {
    std::size_t taken = 0;
    while (taken < into.size()) {
      if (next_ == end_ && !refill()) break;
      const std::size_t moved = std::min(into.size() - taken, end_ - next_);
      std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), moved, into.begin() + static_cast<std::ptrdiff_t>(taken));
      next_ += moved;
      taken += moved;
    }
    offset_ += taken;
    return taken;
  }
  [[nodiscard]] std::uint64_t offset() const { return offset_; }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  bool refill() {
    if (failed_) return false;
    const long got = source_.read(buffer_);
    failed_ = got < 0;
    next_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return end_ != 0;
  }

  ByteSource& source_;
  std::array<std::uint8_t, 4096> buffer_{};  // small: it lives on the stack
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace

namespace {

// Text made piece by piece, and handed on whenever a few kilobytes are held.
class PieceOut {
 public:
  explicit PieceOut(const std::function<void(std::string_view)>& put) : put_(put) {}
  std::string& text() { return text_; }
  void piece_done() {
    if (text_.size() >= 4096) flush();
  }
  void flush() {
    put_(text_);
    text_.clear();
  }

 private:
  const std::function<void(std::string_view)>& put_;
  std::string text_;
};

// What reading a code file writes: the listing, or a source.
class CodeSink {
 public:
  explicit CodeSink(PieceOut& out) : out_(out) {}
  virtual ~CodeSink() = default;
  CodeSink(const CodeSink&) = delete;
  CodeSink& operator=(const CodeSink&) = delete;

  // Whether a header line that no source gives ends the reading at once.
  [[nodiscard]] virtual bool needs_a_source_header() const = 0;
  // A byte of the header line, in front of its CR.
  virtual void header_byte(std::uint8_t byte) = 0;
  // The header line ended by CR LF: `problem` says why no source gives it.
  virtual void header_end(const std::optional<std::string>& problem) = 0;
  // The reading stops inside the header line.
  virtual void header_cut() = 0;
  // Record `number` (from 1), at byte `at`, and its reading.
  virtual void record(std::uint64_t number, std::uint64_t at, const CodeRecord& record, const Reading& reading) = 0;

 protected:
  PieceOut& out_;
};

class ListingSink final : public CodeSink {
 public:
  explicit ListingSink(PieceOut& out) : CodeSink(out) { out_.text() = "header: "; }
  [[nodiscard]] bool needs_a_source_header() const override { return false; }
  void header_byte(std::uint8_t byte) override {
    tools::append_escaped({reinterpret_cast<const char*>(&byte), 1}, out_.text());
    out_.piece_done();
  }
  void header_end(const std::optional<std::string>& problem) override {
    out_.text() += "\n";
    if (problem) out_.text() += "note: " + *problem + "\n";
    out_.flush();
  }
  void header_cut() override { out_.text() += "\n"; }
  void record(std::uint64_t number, std::uint64_t at, const CodeRecord& record, const Reading& reading) override {
    std::string& text = out_.text();
    text += "record ";
    append_number(number, text);
    text += " at byte ";
    append_number(at, text);
    text += ": ";
    for (const std::uint8_t value : record) {
      tools::append_hex(value, text);
      text.push_back(' ');
    }
    text.push_back(' ');
    append_description(reading, text);
    text.push_back('\n');
    out_.piece_done();
  }
};

// A source's header line is held until its CR LF, and written only then.
class SourceSink final : public CodeSink {
 public:
  explicit SourceSink(PieceOut& out) : CodeSink(out) {}
  [[nodiscard]] bool needs_a_source_header() const override { return true; }
  void header_byte(std::uint8_t byte) override { out_.text().push_back(static_cast<char>(byte)); }
  void header_end(const std::optional<std::string>& /*problem*/) override {
    out_.text() += "\r\n";
    out_.flush();
  }
  void header_cut() override { out_.text().clear(); }
  void record(std::uint64_t /*number*/, std::uint64_t /*at*/, const CodeRecord& /*record*/,
              const Reading& reading) override {
    append_line(reading, out_.text(), "\r\n");
    out_.piece_done();
  }
};

// How the header line's reading ended: why no source gives it, and whether
// the records follow.
struct HeaderEnd {
  std::optional<std::string> problem;
  bool records_follow = false;
};

HeaderEnd read_header(CodeBytes& bytes, CodeSink& sink) {
  std::uint64_t length = 0;
  bool holds_end_mark = false;
  std::uint8_t byte = 0;
  while (bytes.take({&byte, 1}) == 1 && byte != CR) {
    ++length;
    holds_end_mark = holds_end_mark || byte == END_MARK;
    if (sink.needs_a_source_header() && (length > LONGEST_LINE || holds_end_mark)) {
      sink.header_cut();
      return {holds_end_mark ? "no source gives this header line: it holds Ctrl-Z"
                             : "no source gives this header line: it is longer than 255 bytes"};
    }
    sink.header_byte(byte);
  }
  if (byte != CR || bytes.take({&byte, 1}) == 0 || byte != LF) {
    sink.header_cut();
    return {"the header line is not followed by CR LF"};
  }
  HeaderEnd end{.problem = std::nullopt, .records_follow = true};
  if (length > LONGEST_LINE || holds_end_mark) {
    end.problem = "no source gives this header line: " +
                  (holds_end_mark ? std::string("it holds Ctrl-Z")
                                  : "it is " + std::to_string(length) + " bytes long, and a run copies at most 255");
  }
  sink.header_end(end.problem);
  return end;
}

// Every record in turn, into `sink`: why the records stop before the end of
// the code file, or nothing.
std::optional<std::string> read_records(CodeBytes& bytes, CodeSink& sink) {
  EncoderState state;
  CodeRecord record{};
  for (std::uint64_t number = 1;; ++number) {
    const std::uint64_t at = bytes.offset();
    const std::size_t got = bytes.take(record);
    if (got == 0) return std::nullopt;
    const std::string which = "record " + std::to_string(number) + " at byte " + std::to_string(at);
    if (got < record.size()) {
      return which + " is cut after " + std::to_string(got) + " of its 3 bytes, as when a break stops a run on a pipe";
    }
    const Reading reading = read_record(record, state);
    if (!reading.found()) {
      return which + ": no line gives its operation code " + std::to_string(values_of(record).operation_code) +
             ", which is no base code plus 0, 1, 32 or 33, nor the code before (" +
             std::to_string(state.operation_code & 0xFF) + ") plus these";
    }
    state = state_after(reading);
    sink.record(number, at, record, reading);
  }
}

// The header line, then the records, into `sink`, with one flush at the end.
CodeReadEnd read_into(CodeBytes& bytes, CodeSink& sink, PieceOut& out) {
  HeaderEnd header = read_header(bytes, sink);
  std::optional<std::string> problem = std::move(header.problem);
  if (header.records_follow) {
    if (std::optional<std::string> stop = read_records(bytes, sink)) problem = std::move(stop);
  }
  out.flush();
  return {std::move(problem), bytes.failed()};
}

}  // namespace

CodeReadEnd read_code(ByteSource& code, bool source, const std::function<void(std::string_view)>& put) {
  CodeBytes bytes(code);
  PieceOut out(put);
  if (source) {
    SourceSink sink(out);
    return read_into(bytes, sink, out);
  }
  ListingSink sink(out);
  return read_into(bytes, sink, out);
}

std::optional<std::string> read_code(std::span<const std::uint8_t> code, bool source, std::string& out) {
  MemorySource memory(code);
  return read_code(memory, source, [&](std::string_view piece) { out += piece; }).problem;
}

}  // namespace triplet::dump
