// triplet-lsp's answers to any messages, one a line: after initialize, the
// server never throws or crashes, answers every request (and everything that
// is no message) exactly once, and gives each diagnostic a range within one
// line that does not run backwards.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server.h"

namespace {

// Whether the server owes `message` an answer: a request does (the error of
// one it cannot take included), and so does anything that is no message,
// but for a client's response (an id and no method) and a notification.
bool answered(const nlohmann::json& message) {
  const bool well_formed = message.is_object() && message.contains("jsonrpc") && message["jsonrpc"] == "2.0" &&
                           message.contains("method") && message["method"].is_string();
  if (!well_formed) return !(message.is_object() && !message.contains("method") && message.contains("id"));
  return message.contains("id");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t answers = 0;
  std::size_t requests = 1;  // initialize
  triplet::lsp::Server server([&](const nlohmann::json& message) {
    if (message.contains("id")) ++answers;
    if (message.value("method", "") != "textDocument/publishDiagnostics") return;
    for (const nlohmann::json& diagnostic : message["params"]["diagnostics"]) {
      const nlohmann::json& range = diagnostic["range"];
      if (range["end"]["line"] != range["start"]["line"]) std::abort();
      if (range["end"]["character"].get<std::uint64_t>() < range["start"]["character"].get<std::uint64_t>()) {
        std::abort();
      }
    }
  });
  server.handle({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", nlohmann::json::object()}});
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const nlohmann::json message = nlohmann::json::parse(input.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (message.is_discarded()) {
      server.refuse(triplet::lsp::PARSE_ERROR, "no JSON");
      ++requests;
      continue;
    }
    if (server.handle(message)) break;  // exit
    if (answered(message)) ++requests;
  }
  if (answers != requests) std::abort();
  return 0;
}
