// The server's reading of a message's JSON: the faster lexer reads any text
// as the JSON library's own lexer does, with the same values of the same
// types, the same id and the same error in the same words; and with a code
// action's diagnostics handed on, it hands on the same ones.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_reading.h"

namespace {

// The texts of the diagnostics handed on, the last array's.
class Texts final : public triplet::lsp::DiagnosticsTaker {
 public:
  void restart() override { all.clear(); }
  void take(const nlohmann::json& /*diagnostic*/, std::string_view text) override { all.emplace_back(text); }
  std::vector<std::string> all;
};

void agree(const triplet::lsp::ReadMessage& fast, const triplet::lsp::ReadMessage& library) {
  if (fast.error != library.error || fast.why != library.why || fast.id != library.id) std::abort();
  // The dumps tell apart what == takes for equal: 0 and 0.0, -0.0 and 0.
  if (fast.message.dump() != library.message.dump()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  agree(triplet::lsp::read_message(body), triplet::lsp::read_message_by_library(body));
  Texts fast;
  Texts library;
  agree(triplet::lsp::read_message(body, &fast), triplet::lsp::read_message_by_library(body, &library));
  if (fast.all != library.all) std::abort();
  return 0;
}
