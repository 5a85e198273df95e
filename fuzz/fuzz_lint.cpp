// triplet-lint on any source: its listing is the run's (every line the
// library's reader gives, each record the code file's, at its offset), and
// every finding stands on a line the run reads, within what that line takes
// of the source, placed in the editor's lines (CR, LF and CR LF each end
// one) as a plain count over the bytes places it; and the lines the lint
// knows clean without its checks give what every check on them gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "findings.h"
#include "triplet/triplet.h"

namespace {

// The editor's line of `offset` (from 1) and its column (from 1, in bytes).
std::pair<std::uint64_t, std::uint64_t> editor_place(std::span<const std::uint8_t> source, std::uint64_t offset) {
  std::uint64_t line = 1;
  std::uint64_t line_start = 0;
  for (std::uint64_t at = 0; at < offset && at < source.size(); ++at) {
    if (source[at] == 0x0D) {
      ++line;
      line_start = at + 1 < source.size() && source[at + 1] == 0x0A ? at + 2 : at + 1;
    } else if (source[at] == 0x0A && (at == 0 || source[at - 1] != 0x0D)) {
      ++line;
      line_start = at + 1;
    }
  }
  return {line, offset - line_start + 1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> source(data, size);
  std::vector<std::uint8_t> code(triplet::translate(source, {}).size);
  triplet::translate(source, code);

  std::vector<triplet::Line> lines;
  std::vector<std::vector<std::uint8_t>> texts;
  triplet::SourceLines reader(source);
  while (const std::optional<triplet::Line> line = reader.next()) {
    lines.push_back(*line);
    texts.emplace_back(line->text.begin(), line->text.end());
  }

  std::size_t listed_lines = 0;
  const auto listed = [&](const triplet::lint::Listed& line) {
    if (line.source_line != ++listed_lines || listed_lines > lines.size()) std::abort();
    if (line.line != editor_place(source, lines[listed_lines - 1].offset).first) std::abort();
    const std::vector<std::uint8_t>& text = texts[listed_lines - 1];
    if (!std::equal(line.text.begin(), line.text.end(), text.begin(), text.end())) std::abort();
    if (line.header != (listed_lines == 1)) std::abort();
    const std::uint64_t offset = line.header ? 0 : texts[0].size() + 2 + 3 * (listed_lines - 2);
    if (line.code_offset != offset) std::abort();
    if (!line.header && !std::equal(line.record.begin(), line.record.end(), code.begin() + static_cast<long>(offset))) {
      std::abort();
    }
  };
  const auto found = [&](const triplet::lint::Finding& finding) {
    if (finding.source_line == 0 || finding.source_column == 0 || finding.source_line > lines.size() + 1) std::abort();
    if (finding.source_line == lines.size() + 1) {
      // Only what follows a Ctrl-Z first on a line past the last.
      if (finding.name != "after-end-mark" || finding.source_column != 1) std::abort();
      if (std::make_pair(finding.line, finding.column) != editor_place(source, reader.text_end())) std::abort();
      return;
    }
    const triplet::Line& line = lines[finding.source_line - 1];
    if (finding.source_column > line.raw_length + 1) std::abort();
    const std::uint64_t offset = line.offset + finding.source_column - 1;
    if (std::make_pair(finding.line, finding.column) != editor_place(source, offset)) std::abort();
    if (finding.character_column == 0 || finding.character_column > finding.column) std::abort();
    if (finding.name == "long-line" && line.skipped == 0) std::abort();
    if (finding.name == "lone-lf" && texts[finding.source_line - 1].at(finding.source_column - 1) != 0x0A) std::abort();
    if (finding.name == "after-end-mark" && reader.end_reason() != triplet::TextEnd::end_mark) std::abort();
  };
  triplet::lint::lint(source, found, listed);
  if (listed_lines != lines.size()) std::abort();

  // Lines known clean without the checks give the findings that every line
  // through every check gives: the same ones, in the same order, each word.
  std::vector<std::string> quick;
  std::vector<std::string> thorough;
  const auto noted = [](std::vector<std::string>& into) {
    return [&into](const triplet::lint::Finding& finding) {
      into.push_back(std::to_string(finding.line) + ":" + std::to_string(finding.column) + ":" +
                     std::to_string(finding.character_column) + ":" + std::string(finding.name) + ":" + finding.message);
    };
  };
  triplet::lint::lint(source, noted(quick));
  triplet::lint::detail::clean_lines_first = false;
  triplet::lint::lint(source, noted(thorough));
  triplet::lint::detail::clean_lines_first = true;
  if (quick != thorough) std::abort();
  return 0;
}
