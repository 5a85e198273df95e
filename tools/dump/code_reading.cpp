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

HeaderEnd read_header(CodeFile& code, CodeSink& sink) {
  std::uint64_t length = 0;
  bool holds_end_mark = false;
  for (std::span<const std::uint8_t> piece = code.header_piece(); !piece.empty(); piece = code.header_piece()) {
    for (const std::uint8_t byte : piece) {
      ++length;
      holds_end_mark = holds_end_mark || byte == END_MARK;
      if (sink.needs_a_source_header() && (length > LONGEST_LINE || holds_end_mark)) {
        sink.header_cut();
        return {holds_end_mark ? "no source gives this header line: it holds Ctrl-Z"
                               : "no source gives this header line: it is longer than 255 bytes"};
      }
      sink.header_byte(byte);
    }
  }
  const CodeHeader& header = code.header();
  if (!header.cr_lf) {
    sink.header_cut();
    return {"the header line is not followed by CR LF"};
  }
  HeaderEnd end{.problem = std::nullopt, .records_follow = true};
  if (!header.from_a_source()) {
    end.problem = "no source gives this header line: " +
                  (header.holds_end_mark ? std::string("it holds Ctrl-Z")
                                         : "it is " + std::to_string(header.length) +
                                               " bytes long, and a run copies at most 255");
  }
  sink.header_end(end.problem);
  return end;
}

// Every record in turn, into `sink`: why the records stop before the end of
// the code file, or nothing.
std::optional<std::string> read_records(CodeFile& code, CodeSink& sink) {
  while (const std::optional<CodeFileRecord> got = code.next()) {
    if (!got->reading.found()) {
      return "record " + std::to_string(got->number) + " at byte " + std::to_string(got->offset) +
             ": no line gives its operation code " + std::to_string(values_of(got->record).operation_code) +
             ", which is no base code plus 0, 1, 32 or 33, nor the code before (" +
             std::to_string(got->before.operation_code & 0xFF) + ") plus these";
    }
    sink.record(got->number, got->offset, got->record, got->reading);
  }
  if (code.cut_bytes() == 0) return std::nullopt;
  // The record the code ended in, which would have been the next.
  return "record " + std::to_string(code.records() + 1) + " at byte " +
         std::to_string(code.offset() - code.cut_bytes()) + " is cut after " + std::to_string(code.cut_bytes()) +
         " of its 3 bytes, as when a break stops a run on a pipe";
}

// The header line, then the records, into `sink`, with one flush at the end.
CodeReadEnd read_into(CodeFile& code, CodeSink& sink, PieceOut& out) {
  HeaderEnd header = read_header(code, sink);
  std::optional<std::string> problem = std::move(header.problem);
  if (header.records_follow) {
    if (std::optional<std::string> stop = read_records(code, sink)) problem = std::move(stop);
  }
  out.flush();
  return {std::move(problem), code.end() == CodeEnd::read_failed};
}

}  // namespace

CodeReadEnd read_code(ByteSource& code, bool source, const std::function<void(std::string_view)>& put) {
  CodeFile file(code);
  PieceOut out(put);
  if (source) {
    SourceSink sink(out);
    return read_into(file, sink, out);
  }
  ListingSink sink(out);
  return read_into(file, sink, out);
}

std::optional<std::string> read_code(std::span<const std::uint8_t> code, bool source, std::string& out) {
  MemorySource memory(code);
  return read_code(memory, source, [&](std::string_view piece) { out += piece; }).problem;
}

}  // namespace triplet::dump
