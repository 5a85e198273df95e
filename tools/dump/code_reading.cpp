#include "code_reading.h"

#include "tool_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace triplet::dump {
namespace {

void append_number(std::uint64_t value, std::string& out) {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(digits + sizeof digits - count, count);
}

}  // namespace

void append_description(const RecordReading& reading, std::string& out) {
  constexpr std::array<std::string_view, 3> FORMS{"plain ", "marked ", "empty, "};
  out += reading.carried_code ? std::string_view("the code before, carried") : mnemonics()[reading.mnemonic].name;
  out += "; first ";
  out += FORMS[static_cast<std::size_t>(reading.first)];
  append_number(reading.value1, out);
  out += ", second ";
  out += FORMS[static_cast<std::size_t>(reading.second)];
  append_number(reading.value2, out);
  if (reading.second == OperandForm::empty) out += " carried";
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
    const std::ptrdiff_t got = source_.read(buffer_);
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
  virtual void record(std::uint64_t number, std::uint64_t at, const CodeRecord& record, const RecordReading& reading) = 0;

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
  void record(std::uint64_t number, std::uint64_t at, const CodeRecord& record, const RecordReading& reading) override {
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
              const RecordReading& reading) override {
    out_.text() += line_of(reading).view();
    out_.text() += "\r\n";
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
    const RecordReading reading = read_record(record, state);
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
