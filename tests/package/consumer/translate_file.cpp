// translate_file SOURCE CODE: reads SOURCE (FileSource), translates it in
// memory with the library and writes the code bytes to CODE; then reads the
// source and the code file again every way the library offers, holds each
// reading to the others, and says on standard output (StandardOutput) how
// many lines it read and the library's version. A program of someone else's,
// built on the installed header and library alone: it uses every call of the
// header, and checks each promise it takes.
#include <triplet/triplet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

static_assert(TRIPLET_VERSION_MAJOR == 1, "built for the first major version");

namespace {

// Ends the program, naming the promise that did not hold.
void check(bool held, const char* promise) {
  if (held) return;
  std::fprintf(stderr, "translate_file: it does not hold that %s\n", promise);
  std::exit(1);
}

bool same(const triplet::EncoderState& a, const triplet::EncoderState& b) {
  return a.operation_code == b.operation_code && a.operand1 == b.operand1 && a.operand2 == b.operand2;
}

// Every byte of `source`, read through `piece`.
std::string read_all(triplet::ByteSource& source, std::span<std::uint8_t> piece) {
  std::string bytes;
  for (std::ptrdiff_t got = 0; (got = source.read(piece)) > 0;) {
    bytes.append(reinterpret_cast<const char*>(piece.data()), static_cast<std::size_t>(got));
  }
  return bytes;
}

// The named file, read through a buffer in pieces smaller than it.
std::string read_file(const char* name) {
  std::array<std::uint8_t, 4096> buffer{};
  triplet::FileSource file(name, buffer);
  check(file.error() == 0, "the source opens");
  check(!file.terminal(), "a file is no terminal");
  std::array<std::uint8_t, 100> piece{};
  std::string text = read_all(file, piece);
  check(file.error() == 0, "the source reads to its end");
  return text;
}

// How many lines `lines` gives after the header line, each standing where
// the one before it ended and taking what its text, skipped bytes and line
// end take; and that the text ended where the last of them did.
std::size_t count_instruction_lines(triplet::SourceLines& lines, std::uint64_t from) {
  std::size_t count = 0;
  while (const std::optional<triplet::Line> line = lines.next()) {
    check(!line->header && line->offset == from, "each line stands where the one before it ended");
    check(line->text.size() + line->skipped + triplet::line_end_length(line->end) == line->raw_length,
          "a line takes its text, its skipped bytes and its line end");
    from = line->offset + line->raw_length;
    ++count;
  }
  check(lines.end_reason() != triplet::TextEnd::read_failed && lines.error() == 0, "memory reads without failing");
  check(lines.text_end() == from, "the text ends where its last line does");
  check(lines.bytes_read() >= from, "every byte of the text is read");
  return count;
}

// The lines as values, read on by a reader moved into a vector after the
// header line; streamed from a ByteSource; and read on from the place a
// translation gives behind the header line, over memory and streamed. All
// give as many.
std::size_t count_lines(const std::string& source, std::size_t& header_length) {
  triplet::SourceLines first(source);
  const std::optional<triplet::Line> header = first.next();
  check(header && header->header && header->offset == 0, "the first line is the header line");
  header_length = header->text.size();
  const std::uint64_t after_header = header->raw_length;
  std::vector<triplet::SourceLines> readers;
  readers.push_back(std::move(first));
  const std::size_t count = count_instruction_lines(readers.back(), after_header);

  triplet::MemorySource whole(source);
  triplet::SourceLines streamed(whole);
  check(streamed.next().has_value(), "a streamed source has its header line");
  triplet::TranslatedLines translated(source);
  check(translated.next() != nullptr && translated.place().offset == after_header,
        "a translation stands behind the header line where the line ended");
  const triplet::LinePlace place = translated.place();
  check(place.past_header() && !triplet::LinePlace{}.past_header(), "only the start stands before the header line");
  triplet::SourceLines resumed(source, place);
  triplet::MemorySource rest(std::string_view(source).substr(after_header));
  triplet::SourceLines resumed_streamed(rest, place);
  for (triplet::SourceLines* lines : {&streamed, &resumed, &resumed_streamed}) {
    check(count_instruction_lines(*lines, after_header) == count, "every reader gives the same lines");
  }
  return count + 1;
}

// The records of the lines after `reader`'s place, each as translate_line
// makes it of the line's text from the values carried in, and where the code
// file holds it.
std::vector<triplet::CodeRecord> translated_records(triplet::TranslatedLines& reader,
                                                    std::span<const std::uint8_t> code) {
  std::vector<triplet::CodeRecord> records;
  while (const triplet::TranslatedLine* line = reader.next()) {
    triplet::EncoderState state = line->before;
    check(!line->line.header && triplet::translate_line(line->line.text, state) == line->record &&
              same(state, line->after),
          "a translated line's record is translate_line's");
    check(line->code_offset + 3 <= code.size() &&
              std::equal(line->record.begin(), line->record.end(),
                         code.begin() + static_cast<std::ptrdiff_t>(line->code_offset)),
          "the code file holds each record where its line says");
    records.push_back(line->record);
  }
  check(reader.lines().end_reason() != triplet::TextEnd::read_failed, "memory reads without failing");
  return records;
}

// Each translated line, and readers that go on from the place behind the
// header line, over memory and streamed: the same records.
void check_translated_lines(const std::string& source, std::span<const std::uint8_t> code, std::size_t records) {
  triplet::TranslatedLines translated(source);
  const triplet::TranslatedLine* header = translated.next();
  check(header != nullptr && header->line.header && header->code_offset == 0, "the header line comes first");
  const triplet::LinePlace place = translated.place();
  check(place.past_header() && !triplet::LinePlace{}.past_header(), "only the start stands before the header line");
  const std::vector<triplet::CodeRecord> all = translated_records(translated, code);
  check(all.size() == records, "every instruction line has its record");

  triplet::TranslatedLines resumed(source, place);
  triplet::MemorySource rest(std::string_view(source).substr(place.offset));
  triplet::TranslatedLines streamed(rest, place);
  check(translated_records(resumed, code) == all && translated_records(streamed, code) == all,
        "a reader goes on from a place as the one that gave it would");
}

// A document's lines: each line's bytes up to its line end, where the source
// holds them, each on the editor line behind the one before or further, and
// a reader from a place it gave going on with the same lines.
void check_document_lines(const std::string& source, std::size_t lines) {
  triplet::DocumentLines document(source);
  std::vector<std::uint64_t> editor_lines;
  std::vector<triplet::DocumentPlace> places;
  while (const triplet::DocumentLine* line = document.next()) {
    const triplet::Line& run = line->translated.line;
    check(line->bytes.data() == triplet::bytes_of(source).data() + run.offset &&
              line->bytes.size() == run.raw_length - triplet::line_end_length(run.end),
          "a document's line is every byte of it up to its line end");
    check(editor_lines.empty() ? line->editor_line == 0 : line->editor_line > editor_lines.back(),
          "each line starts on an editor line of its own");
    editor_lines.push_back(line->editor_line);
    places.push_back(document.place());
  }
  check(editor_lines.size() == lines, "a document has every line");
  triplet::DocumentLines resumed(source, places.front());
  std::vector<std::uint64_t> rest;
  while (const triplet::DocumentLine* line = resumed.next()) rest.push_back(line->editor_line);
  check(std::equal(rest.begin(), rest.end(), editor_lines.begin() + 1, editor_lines.end()) &&
            rest.size() + 1 == editor_lines.size(),
        "a document's reader goes on from a place as the one that gave it would");
}

// A record read back: the line it gives, that line's fields and operands,
// and the values it leaves.
void check_reading(const triplet::CodeFileRecord& got) {
  const triplet::RecordReading& reading = got.reading;
  check(reading.found(), "a run's record has a line that gives it");
  check(triplet::read_record(got.record, got.before).readings == reading.readings, "read_record reads the same");
  const triplet::LineText text = triplet::line_of(reading);
  triplet::EncoderState state = got.before;
  check(triplet::translate_line(text.view(), state) == got.record && same(state, triplet::state_after(reading)),
        "the line read back gives the record");
  const triplet::RecordValues values = triplet::values_of(got.record);
  check(values.operation_code == static_cast<std::uint8_t>(state.operation_code) &&
            values.operand1 == state.operand1 && values.operand2 == state.operand2,
        "a record holds the values its line leaves");
  const triplet::InstructionFields fields = triplet::split_fields(text.view());
  check(triplet::base_code_of(fields.fields[0]).has_value() == !reading.carried_code,
        "the line read back begins with a mnemonic unless its code is carried");
  if (fields.reached > 1 && reading.first != triplet::OperandForm::empty) {
    const triplet::OperandReading first = triplet::read_operand(fields.fields[1]);
    check(first.value == reading.value1 && first.marked == (reading.first == triplet::OperandForm::marked),
          "the first operand reads back as its value");
  }
}

// The code file read back from a stream: its header is the source's first
// line, and every record reads back into a line that gives the same record.
void check_code_file(std::span<const std::uint8_t> code, std::size_t header_length, std::size_t records) {
  triplet::MemorySource streamed(code);
  triplet::CodeFile read(streamed);
  std::size_t header_read = 0;
  for (auto piece = read.header_piece(); !piece.empty(); piece = read.header_piece()) header_read += piece.size();
  check(header_read == header_length && read.header().cr_lf && read.header().from_a_source(),
        "the code file's header is the source's first line");
  while (const std::optional<triplet::CodeFileRecord> got = read.next()) check_reading(*got);
  check(read.end() == triplet::CodeEnd::end_of_input && read.records() == records && read.error() == 0 &&
            read.cut_bytes() == 0 && read.offset() == code.size(),
        "the code file reads to its end");
  triplet::CodeFile in_memory(code);
  while (in_memory.next()) {
  }
  check(in_memory.records() == records, "a code file in memory reads as one streamed");
}

// The mnemonics, each found as a run looks it up; a terminal's Enter as
// CR LF; the editor's line breaks, in two pieces, at least one for each line
// but the last.
void check_the_rest(const std::string& source, std::size_t lines) {
  const std::span<const triplet::Mnemonic> all = triplet::mnemonics();
  check(all.size() == 22, "there are 22 mnemonics");
  for (const triplet::Mnemonic& mnemonic : all) {
    check(triplet::base_code_of(mnemonic.name) == mnemonic.base_code, "each mnemonic is found");
  }
  triplet::MemorySource typed(std::string_view("add 1\n"));
  triplet::TerminalBytes entered(typed);
  std::array<std::uint8_t, 4> piece{};
  check(read_all(entered, piece) == "add 1\r\n" && entered.error() == 0 && !entered.terminal(),
        "Enter comes as CR LF");
  std::uint64_t breaks = 0;
  triplet::EditorLineBreaks editor;
  const std::string_view whole(source);
  for (const std::string_view part : {whole.substr(0, whole.size() / 2), whole.substr(whole.size() / 2)}) {
    editor.scan(part, [&breaks](std::uint64_t, std::uint64_t) { ++breaks; }, [](std::uint64_t) {});
  }
  check(editor.offset() == source.size() && breaks + 1 >= lines, "the editor's line breaks are found");
}

}  // namespace

int main(int argc, char** argv) {
  // As a program that opens files does first: a closed standard handle held.
  triplet::hold_closed_standard_handles();
  if (argc != 3) return 2;
  const std::string source = read_file(argv[1]);
  std::vector<std::uint8_t> code(triplet::translate(source, {}).size);
  check(triplet::translate(source, code).fitted, "a code file fits the room its size asks for");
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  check(static_cast<bool>(out), "the code file is written");

  std::size_t header_length = 0;
  const std::size_t lines = count_lines(source, header_length);
  check_translated_lines(source, code, lines - 1);
  check_document_lines(source, lines);
  check_code_file(code, header_length, lines - 1);
  check_the_rest(source, lines);
  check(triplet::bytes_of(source).size() == source.size(), "a view holds every byte");

  const triplet::Version version = triplet::version();
  check(version.major == TRIPLET_VERSION_MAJOR, "the library is of the header's major version");
  std::array<char, 80> said{};
  const int length = std::snprintf(said.data(), said.size(), "%zu lines, library %d.%d.%d\n", lines, version.major,
                                   version.minor, version.patch);
  triplet::StandardOutput output;
  check(output.terminal() == (isatty(STDOUT_FILENO) == 1), "standard output says whether it is a terminal");
  const bool written = output.write(triplet::bytes_of(std::string_view(said.data(), static_cast<std::size_t>(length))));
  check(output.close() && written && output.error() == 0, "standard output takes the line");
  return 0;
}
