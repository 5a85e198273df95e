/*
 * Works out, one byte at a time, what a translation should give: the code bytes, the writes that
 * carry them and the reads that fetch the source. In reference_run, Source hands out lines,
 * reference_record turns each one after the header into three bytes, and Sink gathers them and
 * logs each flush. The state passes from line to line, so lines must be translated in order. The
 * other functions run the same reader alone, for its lines or its read counts.
 */
#include "support/reference_model.h"

#include <optional>
#include <utility>

namespace triplet::testing {
namespace {

constexpr std::size_t READ_SIZE = 128;
constexpr std::size_t LINE_LIMIT = 255;
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char END_MARK = '\x1a';

const char* const MNEMONICS[] = {"add", "sub", "mul", "del",  "div",   "mod", "sin",  "cos",
                                 "tg",  "ctg", "step", "mov", "arctg", "exp", "round", "rnd",
                                 "sign", "sqr", "log", "abs", "goto",  "ifgoto"};
// Paired with MNEMONICS by index. The last code is 22, not its index 21, because goto with a first
// operand lacking '#' becomes 21.
const int BASE_CODES[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22};

std::uint8_t numeral(const std::string& text) {
  int sum = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const std::size_t place = text.size() - 1 - index;
    int weight = 1;
    for (std::size_t step = 0; step < place; ++step) weight = weight * 10 % 256;
    // Reducing at each step keeps the sum small without changing the result: "300" gives 300 % 256
    // = 44. Characters that are not digits count too, and may be negative: '-' is 45 - 48 = -3.
    sum = (sum + weight * (static_cast<unsigned char>(text[index]) - 48)) % 256;
  }
  // In C++ the remainder keeps its sign, so a sum of -3 needs the 256 to become 253. Empty text
  // gives 0.
  return static_cast<std::uint8_t>((sum + 256) % 256);
}

// The source as reads see it: a byte is fetched only when wanted, 128 at a
// time unless `read_sizes` (taken in turn) says a read brings fewer.
class Source {
 public:
  // Keeps a reference to the bytes, which must outlive the reader.
  explicit Source(const Bytes& bytes, std::vector<std::size_t> read_sizes = {})
      : bytes_(bytes), read_sizes_(std::move(read_sizes)) {}

  std::optional<char> want() {
    if (position_ == fetched_) {
      const std::size_t size =
          read_sizes_.empty() ? READ_SIZE : std::min(READ_SIZE, read_sizes_[reads_ % read_sizes_.size()]);
      // Counted even when nothing is left, so each look past the end is one more read.
      ++reads_;
      fetched_ += std::min(size, bytes_.size() - fetched_);
      if (position_ == fetched_) return std::nullopt;
    }
    return static_cast<char>(bytes_[position_]);
  }
  // Call this only after want() has returned a byte.
  void consume() { ++position_; }
  [[nodiscard]] std::size_t reads() const { return reads_; }

  std::string read_line() {
    std::string line;
    while (line.size() < LINE_LIMIT) {
      const auto byte = want();
      // A lone LF is part of the line. The end mark is not consumed, so at_end still finds it.
      if (!byte || *byte == CR || *byte == END_MARK) break;
      line += *byte;
      consume();
    }
    // Drops what goes beyond 255 characters, up to and including the CR.
    for (;;) {
      const auto byte = want();
      if (!byte || *byte == END_MARK) return line;
      consume();
      if (*byte == CR) {
        // This look ahead may itself cost a read, as when the CR is the last byte fetched.
        const auto next = want();
        if (next && *next == LF) consume();
        return line;
      }
    }
  }

  bool at_end() {
    const auto byte = want();
    return !byte || *byte == END_MARK;
  }

 private:
  const Bytes& bytes_;
  const std::vector<std::size_t> read_sizes_;
  std::size_t position_ = 0;
  std::size_t fetched_ = 0;
  std::size_t reads_ = 0;
};

// The code stream's buffer, as write calls see it.
class Sink {
 public:
  explicit Sink(ReferenceRun& run, bool device) : run_(run), device_(device) {}

  void text(const std::string& bytes, app::CheckSite site) {
    const std::size_t first_new = run_.writes.size();
    for (const char byte : bytes) {
      run_.code.push_back(static_cast<std::uint8_t>(byte));
      // With 126 bytes held, a three-byte record is split: two bytes fill the buffer and go out,
      // and the third stays held.
      if (++held_ == READ_SIZE) write_out(site);
    }
    for (std::size_t index = first_new; index < run_.writes.size(); ++index) {
      // A write made in mid-text could not yet know where the text ends. In the example above it
      // ends at 128, but its text_end becomes 129.
      run_.writes[index].text_end = run_.code.size();
    }
  }
  void line_end() {
    text("\r\n", app::CheckSite::write_header);
    if (device_) write_out(app::CheckSite::write_header);
  }
  void finish() {
    if (device_) write_out(app::CheckSite::write_record);
  }
  // Adds an entry even when nothing is held; its start then equals its end.
  void close() { write_out(app::CheckSite::close_code); }

 private:
  void write_out(app::CheckSite site) {
    // The held bytes are the tail of the code, so the write starts held_ bytes before its end.
    const std::size_t end = run_.code.size();
    run_.writes.push_back({end - held_, end, end, site});
    held_ = 0;
  }

  ReferenceRun& run_;
  bool device_;
  std::size_t held_ = 0;
};

}  // namespace

// For "add #5 7" in a fresh state the code is 0, the first operand 5, and the second, lacking '#',
// adds 32: the record is 33, 6, 8. If "foo #1" follows, the unknown name keeps code 32 and the
// missing field keeps operand 7, giving 33, 2, 8.
std::array<std::uint8_t, 3> reference_record(const std::string& line, ReferenceState& state) {
  std::string fields[3];
  std::size_t field = 0;
  for (const char byte : line) {
    if (byte == ' ') {
      // Each space ends a field, so two in a row leave an empty one. Text after the third space is
      // ignored.
      if (++field == 3) break;
    } else {
      fields[field] += byte;
    }
  }
  for (std::size_t entry = 0; entry < 22; ++entry) {
    if (fields[0] == MNEMONICS[entry]) state.operation_code = static_cast<std::uint16_t>(BASE_CODES[entry]);
  }
  if (!fields[1].empty() && fields[1][0] == '#') {
    state.operand1 = numeral(fields[1].substr(1));
  } else {
    // An empty first operand also comes here and counts as 0.
    state.operation_code = static_cast<std::uint16_t>(state.operation_code + 1);
    state.operand1 = numeral(fields[1]);
  }
  if (!fields[2].empty() && fields[2][0] == '#') {
    state.operand2 = numeral(fields[2].substr(1));
  } else if (!fields[2].empty()) {
    state.operation_code = static_cast<std::uint16_t>(state.operation_code + 32);
    state.operand2 = numeral(fields[2]);
  }
  // The added 1 is not stored in the state, and 255 wraps to 0.
  return {static_cast<std::uint8_t>((state.operation_code + 1) % 256),
          static_cast<std::uint8_t>((state.operand1 + 1) % 256),
          static_cast<std::uint8_t>((state.operand2 + 1) % 256)};
}

std::vector<std::string> reference_lines(const Bytes& source) {
  Source reader(source);
  // The first line is read without an end test, so an empty source still gives one empty line.
  std::vector<std::string> lines{reader.read_line()};
  while (!reader.at_end()) lines.push_back(reader.read_line());
  return lines;
}

std::vector<std::size_t> reference_reads(const Bytes& source, const std::vector<std::size_t>& read_sizes) {
  Source reader(source, read_sizes);
  reader.read_line();
  // Counts are running totals, taken after the header and then after each end test and each line.
  // An empty source gives 2, 3: two looks in read_line and one in at_end.
  std::vector<std::size_t> reads{reader.reads()};
  for (;;) {
    const bool end = reader.at_end();
    reads.push_back(reader.reads());
    if (end) return reads;
    reader.read_line();
    reads.push_back(reader.reads());
  }
}

ReferenceRun reference_run(const Bytes& source, bool device) {
  ReferenceRun run;
  Source reader(source);
  Sink sink(run, device);
  // Every read call made during one operation is followed by that operation's check.
  const auto note_reads = [&](std::size_t before, app::CheckSite site, std::size_t code_before) {
    // The caller must take the count before the operation; one operation may make several reads,
    // or none.
    for (std::size_t read = before; read < reader.reads(); ++read) run.reads.push_back({site, code_before});
  };
  std::size_t before = reader.reads();
  const std::string header = reader.read_line();
  note_reads(before, app::CheckSite::read_header, 0);
  sink.text(header, app::CheckSite::write_header);
  sink.line_end();
  ReferenceState state;
  for (;;) {
    before = reader.reads();
    const bool end = reader.at_end();
    note_reads(before, app::CheckSite::test_end, run.code.size());
    if (end) break;
    before = reader.reads();
    const std::string line = reader.read_line();
    note_reads(before, app::CheckSite::read_line, run.code.size());
    const auto record = reference_record(line, state);
    // Built from iterators, so zero bytes in the record are kept.
    sink.text(std::string(record.begin(), record.end()), app::CheckSite::write_record);
    sink.finish();
  }
  sink.close();
  return run;
}

}  // namespace triplet::testing
