#include "document_findings.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace triplet::lsp {
namespace {

// The first finding of the translator's line `line` or of one after it.
std::vector<lint::Finding>::iterator first_of_line(std::vector<lint::Finding>& findings, std::uint64_t line) {
  return std::lower_bound(findings.begin(), findings.end(), line,
                          [](const lint::Finding& finding, std::uint64_t wanted) { return finding.source_line < wanted; });
}

}  // namespace

void DocumentFindings::lint_all(const Document& document, const Wanted& wanted) {
  findings_.clear();
  too_many_ = false;
  lint::lint(bytes_of(document.text()), [&](const lint::Finding& finding) {
    if (too_many_) return;
    if (findings_.size() == kept_most_) {
      too_many_ = true;
      std::vector<lint::Finding>().swap(findings_);  // and their memory with them
      return;
    }
    findings_.push_back(finding);
  }, {}, wanted);
}

void DocumentFindings::lint_after(const Document& document, const DocumentEdit& edit, const Wanted& wanted) {
  // Too many before the edit: maybe few enough after it.
  if (too_many_) {
    lint_all(document, wanted);
    return;
  }
  const std::span<const LinePlace> places = document.places().all();
  const LinePlace& from = places[edit.places.read_from];
  std::optional<std::uint64_t> stop;
  if (edit.places.agreed) stop = places[*edit.places.agreed].number;
  const auto first = first_of_line(findings_, from.number);
  const auto last =
      stop ? first_of_line(findings_, static_cast<std::uint64_t>(static_cast<std::int64_t>(*stop) - edit.places.lines_moved))
           : findings_.end();
  // Behind the lines linted again, a finding moves with its line. Where the
  // editor's lines and the translator's moved apart, or a finding names the
  // translator's line because the editor counts another, its words change
  // too: then all of it is linted again.
  const bool moved_alike = edit.lines_moved == edit.places.lines_moved;
  for (auto later = last; later != findings_.end(); ++later) {
    if (!moved_alike || (edit.lines_moved != 0 && later->line != later->source_line)) {
      lint_all(document, wanted);
      return;
    }
  }
  for (auto later = last; later != findings_.end(); ++later) {
    later->line = static_cast<std::uint64_t>(static_cast<std::int64_t>(later->line) + edit.lines_moved);
    later->source_line =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(later->source_line) + edit.places.lines_moved);
  }
  std::vector<lint::Finding> again;
  const lint::LintFrom start{from, document.position_at(static_cast<std::size_t>(from.offset), Encoding::utf8).line + 1};
  lint::lint_lines(bytes_of(document.text()), start, stop, [&](const lint::Finding& finding) { again.push_back(finding); },
                   wanted);
  if (findings_.size() - static_cast<std::size_t>(last - first) + again.size() > kept_most_) {
    lint_all(document, wanted);
    return;
  }
  const auto kept = findings_.erase(first, last);
  findings_.insert(kept, std::make_move_iterator(again.begin()), std::make_move_iterator(again.end()));
}

}  // namespace triplet::lsp
