// translate_file SOURCE CODE: translates SOURCE in memory with the library
// and writes the code bytes to CODE; then counts the lines the library reads,
// reads the code file back (CodeFile), every record into the line that gives
// it, counts the editor's line breaks, and says the version of the library. A program of someone else's, built on the installed header
// and library alone: each promise of the header that it takes is checked.
#include <triplet/triplet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

static_assert(TRIPLET_VERSION_MAJOR == 1, "built for the first major version");

int main(int argc, char** argv) {
  // As a program that opens files does first: a closed standard handle held.
  triplet::hold_closed_standard_handles();
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  // Text as it is held, chars, with no cast.
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::uint8_t> code(triplet::translate(source, {}).size);
  if (!triplet::translate(source, code).fitted) return 1;
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  if (!out) return 1;
  // The lines as values, each with where it stands, read on by a reader
  // moved into a vector after the first.
  triplet::SourceLines first(source);
  const std::optional<triplet::Line> header = first.next();
  if (!header || !header->header) return 1;
  const std::size_t header_length = header->text.size();
  std::size_t count = 1;
  std::vector<triplet::SourceLines> readers;
  readers.push_back(std::move(first));
  while (const std::optional<triplet::Line> line = readers.back().next()) {
    if (line->offset > source.size() || line->header) return 1;
    ++count;
  }
  if (readers.back().end_reason() == triplet::TextEnd::read_failed) return 1;
  // The code file read back: its header is the source's first line, and
  // every record reads back into a line that gives the same record.
  triplet::CodeFile read(code);
  std::size_t header_read = 0;
  for (auto piece = read.header_piece(); !piece.empty(); piece = read.header_piece()) header_read += piece.size();
  if (header_read != header_length || !read.header().cr_lf) return 1;
  while (const std::optional<triplet::CodeFileRecord> got = read.next()) {
    triplet::EncoderState again = got->before;
    if (!got->reading.found() || triplet::translate_line(triplet::line_of(got->reading).view(), again) != got->record) {
      return 1;
    }
  }
  if (read.end() != triplet::CodeEnd::end_of_input || read.records() != count - 1) return 1;
  // Each translated line's record where the code file holds it.
  triplet::TranslatedLines translated(source);
  while (const triplet::TranslatedLine* line = translated.next()) {
    if (line->line.header) continue;
    if (line->code_offset + 3 > code.size() ||
        !std::equal(line->record.begin(), line->record.end(), code.begin() + static_cast<long>(line->code_offset))) {
      return 1;
    }
  }
  if (translated.lines().end_reason() == triplet::TextEnd::read_failed) return 1;
  // The editor's line breaks, the source scanned in two pieces: at least one
  // for each line but the last, which a CR ends.
  std::uint64_t breaks = 0;
  triplet::EditorLineBreaks editor;
  const std::string_view whole(source);
  for (const std::string_view piece : {whole.substr(0, whole.size() / 2), whole.substr(whole.size() / 2)}) {
    editor.scan(piece, [&breaks](std::uint64_t, std::uint64_t) { ++breaks; }, [](std::uint64_t) {});
  }
  if (editor.offset() != source.size() || breaks + 1 < count) return 1;
  const triplet::Version version = triplet::version();
  std::printf("%zu lines, library %d.%d.%d\n", count, version.major, version.minor, version.patch);
  return version.major == TRIPLET_VERSION_MAJOR ? 0 : 1;
}
