// The library on any source: the in-memory translation gives the very bytes
// of the whole run over the scripted platform, however large or small the
// caller's buffer, and the lines it reads are the run's lines. As a
// document's lines, each is every byte up to its line end, on the editor's
// line that a count of CR, LF and CR LF in front of it gives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"
#include "triplet/triplet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const triplet::testing::Bytes source(data, data + size);
  triplet::testing::FakePlatform platform;
  platform.add_file("in", source);
  platform.add_file("out", {});
  if (triplet::testing::run_translator(platform, {"in", "out"}) != 0) std::abort();
  const triplet::testing::Bytes& want = platform.file("out");

  // A buffer of a size the input picks, from none to more than enough.
  const std::size_t room = size == 0 ? 0 : data[size - 1] * want.size() / 128;
  triplet::testing::Bytes code(room, 0);
  const triplet::Translation translation = triplet::translate(source, code);
  if (translation.size != want.size() || translation.fitted != (room >= want.size())) std::abort();
  if (!std::equal(code.begin(), code.begin() + static_cast<long>(std::min(room, want.size())), want.begin())) {
    std::abort();
  }

  std::vector<std::string> lines;
  triplet::SourceLines reader(source);
  while (const std::optional<triplet::Line> line = reader.next()) lines.emplace_back(line->text.begin(), line->text.end());
  if (lines != triplet::testing::reference_lines(source)) std::abort();

  triplet::DocumentLines document(source);
  std::uint64_t editor_line = 0;
  std::size_t counted = 0;  // the editor's lines are counted up to here
  for (std::size_t number = 0; const triplet::DocumentLine* line = document.next(); ++number) {
    const triplet::Line& run = line->translated.line;
    for (; counted < run.offset; ++counted) {
      const bool cr_lf = source[counted] == '\r' && counted + 1 < size && source[counted + 1] == '\n';
      if (source[counted] == '\n' || (source[counted] == '\r' && !cr_lf)) ++editor_line;
    }
    if (line->editor_line != editor_line || number >= lines.size()) std::abort();
    const std::uint64_t whole = run.raw_length - triplet::line_end_length(run.end);
    if (line->bytes.data() != source.data() + run.offset || line->bytes.size() != whole) std::abort();
    if (!std::equal(run.text.begin(), run.text.end(), line->bytes.begin())) std::abort();
  }
  return 0;
}
