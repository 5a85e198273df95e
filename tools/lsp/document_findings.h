// The findings of a document, kept between its edits: after an edit, only
// the lines from the last saved place in front of it up to where its
// translation agrees with the one before are linted again; the findings
// behind them move with their lines. A document with more than KEPT_MOST
// findings keeps none, so that the server's memory stays within a bound
// whatever it is sent: it is linted whole for each publish instead.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "document.h"
#include "findings.h"

namespace triplet::lsp {

class DocumentFindings {
 public:
  using Wanted = std::function<bool(std::string_view)>;

  static constexpr std::size_t KEPT_MOST = 250000;
  // Keeping at most `kept_most` (a test's documents take a small one).
  explicit DocumentFindings(std::size_t kept_most = KEPT_MOST) : kept_most_(kept_most) {}

  // All of them, in the order a lint of the whole text gives them, unless
  // there were too many to keep.
  [[nodiscard]] const std::vector<lint::Finding>& all() const { return findings_; }
  [[nodiscard]] bool too_many() const { return too_many_; }

  // The findings of all of `document`.
  void lint_all(const Document& document, const Wanted& wanted);
  // Those of `document` after `edit`, which was made to the text these were of.
  void lint_after(const Document& document, const DocumentEdit& edit, const Wanted& wanted);

 private:
  std::size_t kept_most_;
  std::vector<lint::Finding> findings_;
  bool too_many_ = false;
};

}  // namespace triplet::lsp
