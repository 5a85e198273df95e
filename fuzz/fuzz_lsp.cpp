// triplet-lsp's answers to any messages, one a line: after initialize, the
// server never throws or crashes, answers every request (and everything that
// is no message) exactly once, writes only JSON, and gives each diagnostic a
// range of one character: within one line and not backwards, or a line's
// break up to the next line's start. And the input as a document:
// formatting it changes not one byte of its code file, and every quick fix
// for its findings does to the code file what its title says. And the
// input's bytes as edits of that document: after any of them, it answers as
// a fresh document of its text does, and the findings kept through them are
// those of a fresh lint. And each message read with the diagnostics of its
// context handed on one at a time: they are the message's own, each as the
// library dumps it, and the rest of the message is as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "document.h"
#include "json_reading.h"
#include "json_string.h"
#include "server.h"
#include "support/document_agreement.h"
#include "triplet/triplet.h"

namespace {

using nlohmann::json;

// Whether the server owes `body` an answer: a request does (the error of
// one it cannot take included), and so does anything that is no message,
// but for a client's response (an id and no method) and a notification.
bool answered(std::string_view body) {
  const triplet::lsp::ReadMessage read = triplet::lsp::read_message(body);
  if (read.error != 0) return true;
  const json& message = read.message;
  const bool well_formed = message.is_object() && message.contains("jsonrpc") && message["jsonrpc"] == "2.0" &&
                           message.contains("method") && message["method"].is_string();
  if (!well_formed) return !(message.is_object() && !message.contains("method") && message.contains("id"));
  return message.contains("id");
}

// The texts of the diagnostics handed on, the last array's.
class Texts final : public triplet::lsp::DiagnosticsTaker {
 public:
  void restart() override { all.clear(); }
  void take(const json& /*diagnostic*/, std::string_view text) override { all.emplace_back(text); }
  std::vector<std::string> all;
};

void diagnostics_handed_on_as_read(std::string_view body) {
  Texts texts;
  const triplet::lsp::ReadMessage streamed = triplet::lsp::read_message(body, &texts);
  triplet::lsp::ReadMessage whole = triplet::lsp::read_message(body);
  // The two count memory differently: where either refuses, there is nothing to hold them to.
  if (streamed.error != 0 || whole.error != 0) return;
  if (streamed.id != whole.id) std::abort();
  json* given = &whole.message;
  for (const char* name : {"params", "context", "diagnostics"}) {
    given = given != nullptr && given->is_object() && given->contains(name) ? &(*given)[name] : nullptr;
  }
  if (given != nullptr && given->is_array()) {
    if (given->size() != texts.all.size()) std::abort();
    for (std::size_t at = 0; at < texts.all.size(); ++at) {
      if (triplet::tools::json_dump((*given)[at]) != texts.all[at]) std::abort();
    }
    *given = json::array();
  }
  if (streamed.message != whole.message) std::abort();
}

std::vector<std::uint8_t> code_of(std::string_view text) {
  std::vector<std::uint8_t> code(triplet::translate(text, {}).size);
  triplet::translate(text, code);
  return code;
}

// A server with `text` open, and the results of the requests made of it.
class Session {
 public:
  explicit Session(const std::string& text)
      : server_([this](const triplet::lsp::Body& body) { take(json::parse(body.joined())); }) {
    say({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}});
    say({{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params", {{"textDocument", {{"uri", "file:///f"}, {"text", text}}}}}});
  }
  json ask(const std::string& method, json params) {
    params["textDocument"] = {{"uri", "file:///f"}};
    say({{"jsonrpc", "2.0"}, {"id", 2}, {"method", method}, {"params", params}});
    return result_;
  }
  json diagnostics;

 private:
  void say(const json& message) { server_.receive(message.dump()); }
  void take(const json& message) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") diagnostics = message["params"]["diagnostics"];
    if (message.contains("result")) result_ = message["result"];
  }
  triplet::lsp::Server server_;
  json result_;
};

// `edits` applied to `text`, from the last: each range stands in the text as it was.
std::string edited(const std::string& text, const json& edits) {
  triplet::lsp::Document document{text};
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    const json& range = (*edit)["range"];
    document.replace({range["start"]["line"], range["start"]["character"]},
                     {range["end"]["line"], range["end"]["character"]}, (*edit)["newText"].get<std::string>(),
                     triplet::lsp::Encoding::utf16);
  }
  return document.text();
}

// How many records differ between two code files of as many records, or -1 where they are not so.
long records_changed(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                     std::size_t header) {
  if (before.size() != after.size() || (before.size() - header) % 3 != 0) return -1;
  long changed = 0;
  for (std::size_t at = header; at < before.size(); at += 3) {
    changed += before[at] != after[at] || before[at + 1] != after[at + 1] || before[at + 2] != after[at + 2] ? 1 : 0;
  }
  return changed;
}

// What a fix's title says it changes: its own record, and how many later ones.
long changes_said(const std::string& title) {
  long said = title.find(" (record ") != std::string::npos ? 1 : 0;
  const std::size_t later = title.find(" later record");
  if (later != std::string::npos) said += std::stol(title.substr(title.rfind(' ', later - 1) + 1));
  return said;
}

void formatting_keeps_the_code(const std::string& text) {
  Session session(text);
  const json edits = session.ask("textDocument/formatting", json::object());
  if (code_of(edited(text, edits)) != code_of(text)) std::abort();
}

void fixes_do_what_they_say(const std::string& text) {
  Session session(text);
  const json actions = session.ask("textDocument/codeAction", {{"context", {{"diagnostics", session.diagnostics}}}});
  const std::vector<std::uint8_t> code = code_of(text);
  triplet::SourceLines lines(text);
  const std::size_t header = lines.next()->text.size() + 2;  // the header line's copy and its CR LF
  for (const json& action : actions) {
    const std::string title = action["title"];
    if (title.starts_with("Convert every line end")) continue;
    const std::vector<std::uint8_t> fixed = code_of(edited(text, action["edit"]["changes"]["file:///f"]));
    if (records_changed(code, fixed, header) != changes_said(title)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t answers = 0;
  std::size_t requests = 1;  // initialize
  triplet::lsp::Server server([&](const triplet::lsp::Body& body) {
    const json message = json::parse(body.joined());
    if (message.contains("id")) ++answers;
    if (message.value("method", "") != "textDocument/publishDiagnostics") return;
    for (const json& diagnostic : message["params"]["diagnostics"]) {
      // One character: on its line, or a line's break up to the next line's start.
      const json& range = diagnostic["range"];
      const auto start_line = range["start"]["line"].get<std::uint64_t>();
      const auto end_line = range["end"]["line"].get<std::uint64_t>();
      const auto start_character = range["start"]["character"].get<std::uint64_t>();
      const auto end_character = range["end"]["character"].get<std::uint64_t>();
      const bool on_its_line = end_line == start_line && end_character >= start_character;
      const bool a_break = end_line == start_line + 1 && end_character == 0;
      if (!on_its_line && !a_break) std::abort();
    }
  });
  server.receive(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view body = input.substr(start, end - start);
    start = end + 1;
    if (server.receive(body)) break;  // exit
    if (answered(body)) ++requests;
    diagnostics_handed_on_as_read(body);
  }
  if (answers != requests) std::abort();
  // The input's bytes as edits of a document that holds it first: after
  // them, it answers as a fresh one of its text does, and its findings kept
  // through the edits are a fresh lint's (every offset is looked at: a
  // short input keeps that quick).
  constexpr std::size_t EDITED_MOST = 128;
  triplet::lsp::Document document(std::string(input.substr(0, EDITED_MOST)), 2);
  triplet::lsp::DocumentFindings findings;
  findings.lint_all(document, {});
  triplet::testing::edit_by_script(document, {data, std::min<std::size_t>(size, 90)},
                                   [&](const triplet::lsp::DocumentEdit& edit) { findings.lint_after(document, edit, {}); });
  if (!triplet::testing::difference_from_fresh(document, 2).empty()) std::abort();
  if (!triplet::testing::findings_difference(document, findings).empty()) std::abort();
  // Where the input is text an editor can hold (JSON keeps only UTF-8).
  const std::string text(input);
  if (json(text).dump(-1, ' ', false, json::error_handler_t::ignore) ==
      json(text).dump(-1, ' ', false, json::error_handler_t::replace)) {
    formatting_keeps_the_code(text);
    fixes_do_what_they_say(text);
  }
  return 0;
}
