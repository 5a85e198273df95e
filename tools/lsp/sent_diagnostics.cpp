/*
 * Packs the text and code of each diagnostic kept into one string, found again by offsets.
 */
#include "sent_diagnostics.h"

#include "params.h"

namespace triplet::lsp {

void SentDiagnostics::restart() { *this = {}; }

void SentDiagnostics::take(const nlohmann::json& diagnostic, std::string_view text) {
  if (error_) return;
  try {
    const nlohmann::json* code = optional_member(diagnostic, "code");
    // Read before the code is judged, so a bad range is an error even without a string code.
    const Range range = range_member(diagnostic, "range");
    if (code == nullptr || !code->is_string()) return;  // another server's
    const std::string& name = code->get_ref<const std::string&>();
    // Must come before the appends: `from` is the size texts_ has until then.
    sent_.push_back({range.start, texts_.size(), text.size(), name.size()});
    texts_ += text;
    texts_ += name;
  } catch (const BadParams& wrong) {
    error_ = wrong.what();
  } catch (const nlohmann::json::exception& wrong) {
    error_ = wrong.what();
  }
}

}  // namespace triplet::lsp
