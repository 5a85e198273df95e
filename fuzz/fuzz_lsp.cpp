// triplet-lsp's answers to any messages, one a line: after initialize, the
// server never throws or crashes, answers every request (and everything that
// is no message) exactly once, and gives each diagnostic a range of one
// character: within one line and not backwards, or a line's break up to the
// next line's start. And the input as a document: formatting
// it changes not one byte of its code file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server.h"
#include "triplet/triplet.h"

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

std::vector<std::uint8_t> code_of(std::string_view text) {
  std::vector<std::uint8_t> code(triplet::translate(text, {}).size);
  triplet::translate(text, code);
  return code;
}

// Where the input is text an editor can hold (JSON keeps only UTF-8), the
// formatted document translates into the same code file.
void formatting_keeps_the_code(std::string_view input) {
  const nlohmann::json text = std::string(input);
  if (text.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore) != text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {
    return;  // not UTF-8
  }
  nlohmann::json edits = nlohmann::json::array();
  triplet::lsp::Server server([&](std::string_view body) {
    const nlohmann::json message = nlohmann::json::parse(body);
    if (message.value("id", nlohmann::json()) == 2 && message["result"].is_array()) edits = message["result"];
  });
  server.handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", nlohmann::json::object()}});
  server.handle({{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", "file:///f"}, {"text", text}}}}}});
  server.handle({{"jsonrpc", "2.0"},
                 {"id", 2},
                 {"method", "textDocument/formatting"},
                 {"params", {{"textDocument", {{"uri", "file:///f"}}}}}});
  // The edits, applied from the last: each range stands in the text as it was.
  triplet::lsp::Document document{std::string(input)};
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    const nlohmann::json& range = (*edit)["range"];
    document.replace({range["start"]["line"], range["start"]["character"]},
                     {range["end"]["line"], range["end"]["character"]}, (*edit)["newText"].get<std::string>(),
                     triplet::lsp::Encoding::utf16);
  }
  if (code_of(document.text()) != code_of(input)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t answers = 0;
  std::size_t requests = 1;  // initialize
  triplet::lsp::Server server([&](std::string_view body) {
    const nlohmann::json message = nlohmann::json::parse(body);
    if (message.contains("id")) ++answers;
    if (message.value("method", "") != "textDocument/publishDiagnostics") return;
    for (const nlohmann::json& diagnostic : message["params"]["diagnostics"]) {
      // One character: on its line, or a line's break up to the next line's start.
      const nlohmann::json& range = diagnostic["range"];
      const auto start_line = range["start"]["line"].get<std::uint64_t>();
      const auto end_line = range["end"]["line"].get<std::uint64_t>();
      const auto start_character = range["start"]["character"].get<std::uint64_t>();
      const auto end_character = range["end"]["character"].get<std::uint64_t>();
      const bool on_its_line = end_line == start_line && end_character >= start_character;
      const bool a_break = end_line == start_line + 1 && end_character == 0;
      if (!on_its_line && !a_break) std::abort();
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
  formatting_keeps_the_code(input);
  return 0;
}
