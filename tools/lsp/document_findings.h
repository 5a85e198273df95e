// The findings of a document, kept between its edits: after an edit, only
// the lines from the last saved place in front of it up to where its
// translation agrees with the one before are linted again; the findings
// behind them move with their lines.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "document.h"
#include "findings.h"

namespace triplet::lsp {

class DocumentFindings {
 public:
  using Wanted = std::function<bool(std::string_view)>;

  // All of them, in the order a lint of the whole text gives them.
  [[nodiscard]] const std::vector<lint::Finding>& all() const { return findings_; }

  // The findings of all of `document`.
  void lint_all(const Document& document, const Wanted& wanted);
  // Those of `document` after `edit`, which was made to the text these were of.
  void lint_after(const Document& document, const DocumentEdit& edit, const Wanted& wanted);

 private:
  std::vector<lint::Finding> findings_;
};

}  // namespace triplet::lsp
