// The diagnostics a code action's request gives back, as the server reads
// them while the message is read: of each whose code is a string, the code,
// where its range starts and the text its actions repeat. A diagnostic that
// cannot be read (no object, or no range) makes the request's error, the
// first one's; no diagnostic after it is kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "document.h"
#include "json_reading.h"

namespace triplet::lsp {

class SentDiagnostics final : public DiagnosticsTaker {
 public:
  struct Sent {
    Position start;
    std::size_t from = 0;       // where its text starts in the texts kept
    std::size_t text_size = 0;  // then its code
    std::size_t code_size = 0;
  };

  void restart() override;
  void take(const nlohmann::json& diagnostic, std::string_view text) override;

  [[nodiscard]] const std::vector<Sent>& all() const { return sent_; }
  [[nodiscard]] std::string_view text_of(const Sent& sent) const { return {texts_.data() + sent.from, sent.text_size}; }
  [[nodiscard]] std::string_view code_of(const Sent& sent) const {
    return {texts_.data() + sent.from + sent.text_size, sent.code_size};
  }
  // Why a diagnostic could not be read, where one could not.
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

 private:
  std::vector<Sent> sent_;
  std::string texts_;
  std::optional<std::string> error_;
};

}  // namespace triplet::lsp
