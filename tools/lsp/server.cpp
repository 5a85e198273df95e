#include "server.h"

#include <cstdio>

#include "findings.h"
#include "tool_io.h"
#include "tool_run.h"

namespace triplet::lsp {
namespace {

using nlohmann::json;

// An offset in a document, which memory holds whole.
std::size_t at(std::uint64_t offset) { return static_cast<std::size_t>(offset); }

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "02 06 08"
std::string hex_of(const CodeRecord& record) {
  std::string text;
  for (const std::uint8_t byte : record) {
    if (!text.empty()) text += ' ';
    tools::append_hex(byte, text);
  }
  return text;
}

// The source line that holds `offset` (the text's end counts as the last
// line's), as a run reads it, with the state the lines before it leave and where its
// record stands in the code file.
struct LineInPlace {
  Line line;
  EncoderState before;
  std::uint64_t code_offset = 0;
  std::vector<std::uint8_t> text;  // the line's text, kept: the reader's own copy goes with it
};

std::optional<LineInPlace> line_at(const std::string& text, std::size_t offset) {
  SourceLines lines(bytes_of(text));
  EncoderState state;
  std::uint64_t code_offset = 0;
  for (std::optional<Line> line; (line = lines.next());) {
    const std::uint64_t end = line->offset + line->raw_length;
    const bool ends_text = line->end == LineEnd::end_of_input || line->end == LineEnd::end_mark;
    if (offset < end || (offset == end && ends_text)) {
      LineInPlace found{*line, state, code_offset, {line->text.begin(), line->text.end()}};
      found.line.text = {};  // read `text` instead
      return found;
    }
    if (line->header) {
      code_offset = line->text.size() + 2;
      continue;
    }
    translate_line(line->text, state);
    code_offset += 3;
  }
  return std::nullopt;
}

// What the hover says of the source line that holds `offset`: the header
// line's copy, or an instruction line's record, where it stands in the code
// file, and the values carried into it.
std::string describe_line_at(const std::string& text, std::size_t offset) {
  const std::optional<LineInPlace> found = line_at(text, offset);
  if (!found) return {};
  const Line& line = found->line;
  if (line.header) {
    std::string said = "header line: its " + std::to_string(found->text.size()) +
                       " bytes are copied to the code file with CR LF";
    if (line.skipped != 0) said += "; the " + std::to_string(line.skipped) + " bytes past the 255th are cut";
    return said;
  }
  EncoderState state = found->before;
  const CodeRecord record = translate_line(found->text, state);
  char where[32];
  std::snprintf(where, sizeof where, "%08llx", static_cast<unsigned long long>(found->code_offset));
  return "record " + hex_of(record) + " at code offset 0x" + where + "; carried in: operation code " +
         std::to_string(found->before.operation_code) + ", operands " + std::to_string(found->before.operand1) +
         " and " + std::to_string(found->before.operand2) + "; leaves operation code " +
         std::to_string(state.operation_code);
}

// A quick fix for one finding: its title and the edits, in bytes of the
// line's text (from its start) replaced by `with`.
struct Fix {
  std::string title;
  std::size_t from;
  std::size_t to;
  std::string with;
};

// The line's record before and after a fix, for the fix's title.
std::string records_of(const LineInPlace& found, const Fix& fix) {
  std::string fixed(reinterpret_cast<const char*>(found.text.data()), found.text.size());
  fixed.replace(fix.from, fix.to - fix.from, fix.with);
  EncoderState before = found.before;
  EncoderState after = found.before;
  const std::string old_record = hex_of(translate_line(found.text, before));
  const std::string new_record = hex_of(translate_line(fixed, after));
  return old_record == new_record ? " (the record stays " + old_record + ")"
                                  : " (record " + old_record + " becomes " + new_record + ")";
}

// The one obvious mending of a finding at `column` (from 0) of the line, where it has one.
std::optional<Fix> fix_for(const std::string& code, const LineInPlace& found, std::size_t column) {
  const InstructionFields split = split_fields(found.text);
  const auto field_text = [](std::span<const std::uint8_t> field) {
    return std::string(reinterpret_cast<const char*>(field.data()), field.size());
  };
  std::optional<Fix> fix;
  if (code == "unknown-mnemonic") {
    const std::string written = field_text(split.fields[0]);
    if (const std::optional<std::string_view> meant = lint::mnemonic_meant(written)) {
      fix = Fix{"Write '" + std::string(*meant) + "' for '" + written + "'", 0, written.size(), std::string(*meant)};
    }
  } else if (code == "tab" && column < found.text.size() && found.text[column] == '\t') {
    fix = Fix{"Write a space for the tab", column, column + 1, " "};
  } else if (code == "fourth-field" && !split.ignored.empty()) {
    const std::size_t end = split.starts[2] + split.fields[2].size();
    fix = Fix{"Leave out the fourth field, which is ignored", end, found.text.size(), ""};
  }
  if (fix) fix->title += records_of(found, *fix);
  return fix;
}

// The kinds of text the semantic tokens name, in the legend's order.
enum class Token : std::uint8_t { mnemonic, mark, numeral, ignored, header };
const json TOKEN_TYPES = {"keyword", "operator", "number", "comment", "string"};

struct Span {
  std::size_t offset;
  std::size_t length;
  Token token;
};

// The spans of one instruction line's fields, as the run scans them.
void field_spans(const Line& line, std::vector<Span>& spans) {
  const InstructionFields split = split_fields(line.text);
  const std::span<const std::uint8_t> mnemonic = split.fields[0];
  bool known = false;
  for (const Mnemonic& entry : mnemonics()) {
    known = known || std::string_view(reinterpret_cast<const char*>(mnemonic.data()), mnemonic.size()) == entry.name;
  }
  if (known) spans.push_back({at(line.offset), mnemonic.size(), Token::mnemonic});
  for (std::size_t field = 1; field < split.reached; ++field) {
    const std::size_t start = at(line.offset) + split.starts[field];
    const OperandReading reading = read_operand(split.fields[field]);
    if (reading.marked) spans.push_back({start, 1, Token::mark});
    spans.push_back({start + (reading.marked ? 1 : 0), reading.numeral.size(), Token::numeral});
  }
  if (!split.ignored.empty()) {
    spans.push_back({at(line.offset) + static_cast<std::size_t>(split.ignored.data() - line.text.data()),
                     split.ignored.size(), Token::ignored});
  }
}

json range_json(const Position& start, const Position& end) {
  return {{"start", {{"line", start.line}, {"character", start.character}}},
          {"end", {{"line", end.line}, {"character", end.character}}}};
}

// One diagnostic, written as the JSON object of it would be (its keys in
// order) but with no object made: for a document with a finding on every
// line, the objects' allocations were most of the time it took.
void append_diagnostic(std::string& body, const lint::Finding& finding, Position start, Position end) {
  body += R"({"code":)";
  body += json(finding.name).dump();
  body += R"(,"message":)";
  body += json(finding.message).dump(-1, ' ', false, json::error_handler_t::replace);
  char range[160];
  std::snprintf(range, sizeof range,
                R"(,"range":{"end":{"character":%llu,"line":%llu},"start":{"character":%llu,"line":%llu}})",
                static_cast<unsigned long long>(end.character), static_cast<unsigned long long>(end.line),
                static_cast<unsigned long long>(start.character), static_cast<unsigned long long>(start.line));
  body += range;
  body += R"(,"severity":2,"source":"triplet-lint"})";
}

// The document offset just past a line's bytes, before its line end.
std::size_t text_end_of(const Line& line) {
  const std::uint64_t line_end = line.end == LineEnd::cr ? 1 : line.end == LineEnd::cr_lf ? 2 : 0;
  return at(line.offset + line.raw_length - line_end);
}

Position position_from(const json& value) {
  return {value.at("line").get<std::uint64_t>(), value.at("character").get<std::uint64_t>()};
}

}  // namespace

std::optional<int> Server::handle(const json& message) {
  if (!message.is_object() || !message.contains("jsonrpc") || message["jsonrpc"] != "2.0" ||
      !message.contains("method") || !message["method"].is_string()) {
    // A response from the client, or no message at all: only a request is answered.
    if (message.is_object() && !message.contains("method") && message.contains("id")) return std::nullopt;
    refuse(INVALID_REQUEST, "not a JSON-RPC 2.0 request or notification");
    return std::nullopt;
  }
  const std::string method = message["method"];
  const json* id = message.contains("id") ? &message["id"] : nullptr;
  if (method == "exit") return shut_down_ ? 0 : 1;
  const json params = message.value("params", json::object());
  try {
    dispatch(method, params, id);
  } catch (const json::exception& wrong) {
    if (id != nullptr) fail(*id, INVALID_PARAMS, wrong.what());
  }
  return std::nullopt;
}

void Server::dispatch(const std::string& method, const json& params, const json* id) {
  if (id != nullptr) {
    request(method, params, *id);
  } else if (initialized_) {
    notification(method, params);
  }
}

void Server::request(const std::string& method, const json& params, const json& id) {
  if (method == "initialize") {
    initialized_ = true;
    answer(id, initialize(params));
  } else if (!initialized_) {
    fail(id, SERVER_NOT_INITIALIZED, "the server is not initialized yet");
  } else if (method == "shutdown") {
    shut_down_ = true;
    answer(id, nullptr);
  } else if (method == "textDocument/hover") {
    answer(id, hover(params));
  } else if (method == "textDocument/completion") {
    answer(id, completion());
  } else if (method == "textDocument/inlayHint") {
    answer(id, inlay_hints(params));
  } else if (method == "textDocument/formatting") {
    answer(id, formatting(params));
  } else if (method == "textDocument/rangeFormatting") {
    answer(id, range_formatting(params));
  } else if (method == "textDocument/codeAction") {
    answer(id, code_actions(params));
  } else if (method == "textDocument/semanticTokens/full") {
    answer(id, semantic_tokens(params));
  } else {
    fail(id, METHOD_NOT_FOUND, "no method " + method);
  }
}

// A notification the server does not take ($/cancelRequest among them: each
// request is answered before the next is read) is passed over.
void Server::notification(const std::string& method, const json& params) {
  if (method == "textDocument/didOpen") {
    open(params);
  } else if (method == "textDocument/didChange") {
    change(params);
  } else if (method == "textDocument/didClose") {
    close(params);
  } else if (method == "workspace/didChangeConfiguration") {
    take_settings(params.value("settings", json::object()).value("triplet", json::object()));
    for (const auto& [uri, document] : documents_) publish(uri);
  }
}

json Server::initialize(const json& params) {
  const json encodings = params.value("capabilities", json::object())
                             .value("general", json::object())
                             .value("positionEncodings", json::array());
  for (const json& offered : encodings) encoding_ = offered == "utf-8" ? Encoding::utf8 : encoding_;
  take_settings(params.value("initializationOptions", json::object()));
  return {{"capabilities",
           {{"positionEncoding", encoding_ == Encoding::utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"hoverProvider", true},
            {"completionProvider", json::object()},
            {"inlayHintProvider", true},
            {"documentFormattingProvider", true},
            {"documentRangeFormattingProvider", true},
            {"codeActionProvider", true},
            {"semanticTokensProvider",
             {{"legend", {{"tokenTypes", TOKEN_TYPES}, {"tokenModifiers", json::array()}}}, {"full", true}}}}},
          {"serverInfo", {{"name", "triplet-lsp"}, {"version", tools::library_version().view()}}}};
}

// `noWarn`: the names of the findings to leave out, as triplet-lint's --no-warn.
void Server::take_settings(const json& settings) {
  if (!settings.is_object() || !settings.contains("noWarn")) return;
  silenced_.clear();
  for (const json& name : settings["noWarn"]) {
    if (name.is_string()) silenced_.insert(name.get<std::string>());
  }
}

void Server::open(const json& params) {
  const json& item = params.at("textDocument");
  const std::string uri = item.at("uri");
  documents_.insert_or_assign(uri, Document(item.at("text").get<std::string>()));
  publish(uri);
}

void Server::change(const json& params) {
  const std::string uri = params.at("textDocument").at("uri");
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return;
  for (const json& edit : params.at("contentChanges")) {
    const std::string text = edit.at("text");
    if (!edit.contains("range")) {
      found->second.replace_all(text);
      continue;
    }
    const json& range = edit["range"];
    found->second.replace(position_from(range.at("start")), position_from(range.at("end")), text, encoding_);
  }
  publish(uri);
}

void Server::close(const json& params) {
  const std::string uri = params.at("textDocument").at("uri");
  documents_.erase(uri);
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

json Server::hover(const json& params) const {
  const Document* found = document_of(params);
  if (found == nullptr) return nullptr;
  const Document& document = *found;
  const std::string said = describe_line_at(document.text(), document.offset_of(position_from(params.at("position")), encoding_));
  if (said.empty()) return nullptr;
  return {{"contents", {{"kind", "plaintext"}, {"value", said}}}};
}

const Document* Server::document_of(const json& params) const {
  const auto found = documents_.find(params.at("textDocument").at("uri").get<std::string>());
  return found == documents_.end() ? nullptr : &found->second;
}

// The 22 mnemonics, each with the base code it sets.
json Server::completion() {
  json items = json::array();
  for (const Mnemonic& mnemonic : mnemonics()) {
    items.push_back({{"label", mnemonic.name},
                     {"kind", 14},  // a keyword
                     {"detail", "base code " + std::to_string(mnemonic.base_code)}});
  }
  return items;
}

// Each instruction line's record and its code offset, at the line's end.
json Server::inlay_hints(const json& params) const {
  const Document* document = document_of(params);
  json hints = json::array();
  if (document == nullptr) return hints;
  const std::uint64_t first = params.at("range").at("start").at("line");
  const std::uint64_t last = params.at("range").at("end").at("line");
  SourceLines lines(bytes_of(document->text()));
  EncoderState state;
  std::uint64_t code_offset = 0;
  for (std::optional<Line> line; (line = lines.next());) {
    if (line->header) {
      code_offset = line->text.size() + 2;
      continue;
    }
    const CodeRecord record = translate_line(line->text, state);
    const Position place = document->position_at(text_end_of(*line), encoding_);
    if (place.line > last) break;
    if (place.line >= first) {
      char where[24];
      std::snprintf(where, sizeof where, " @%06llx", static_cast<unsigned long long>(code_offset));
      hints.push_back({{"position", {{"line", place.line}, {"character", place.character}}},
                       {"label", hex_of(record) + where},
                       {"paddingLeft", true}});
    }
    code_offset += 3;
  }
  return hints;
}

// Each instruction line the simplest that gives its record, as the library
// reads records back: the code file stays the same, byte for byte. Each
// edit replaces a line's bytes up to its line end and leaves the line end
// as it is, so that an editor that keeps line ends its own way (as a file
// format) writes them back as they were; the header line and all from
// Ctrl-Z on stay as they are. Only the lines that touch the bytes from
// `first` up to `last` are rewritten (a range that ends at a line's start
// leaves that line out, an empty one is the line it stands in); the lines
// before them are still read, for the values they carry.
json Server::format_lines(const Document& document, std::size_t first, std::size_t last) const {
  json edits = json::array();
  const std::string& text = document.text();
  SourceLines lines(bytes_of(text));
  EncoderState state;
  for (std::optional<Line> line; (line = lines.next());) {
    if (line->header) continue;
    const EncoderState before = state;
    const CodeRecord record = translate_line(line->text, state);
    const std::size_t start = at(line->offset);
    const std::size_t end = text_end_of(*line);
    if (start > last) break;
    const bool touched = (start < last || start <= first) && end >= first;
    const LineText simplest = line_of(read_record(record, before));
    if (!touched || std::string_view(text).substr(start, end - start) == simplest.view()) continue;
    edits.push_back({{"range", range_json(document.position_at(start, encoding_),
                                          document.position_at(end, encoding_))},
                     {"newText", simplest.view()}});
  }
  return edits;
}

json Server::formatting(const json& params) const {
  const Document* document = document_of(params);
  if (document == nullptr) return json::array();
  return format_lines(*document, 0, document->text().size());
}

json Server::range_formatting(const json& params) const {
  const Document* document = document_of(params);
  if (document == nullptr) return json::array();
  const json& range = params.at("range");
  return format_lines(*document, document->offset_of(position_from(range.at("start")), encoding_),
                      document->offset_of(position_from(range.at("end")), encoding_));
}

// The quick fixes for the diagnostics the client names: a mnemonic one
// letter off or in the wrong case, a tab for a space, a fourth field, and
// for a file of LF line ends every line end to CR LF. Each says what it
// does to the line's record.
json Server::code_actions(const json& params) const {
  const Document* document = document_of(params);
  json actions = json::array();
  if (document == nullptr) return actions;
  const std::string uri = params.at("textDocument").at("uri");
  for (const json& diagnostic : params.value("context", json::object()).value("diagnostics", json::array())) {
    const std::string code = diagnostic.value("code", "");
    if (code == "lf-line-ends") {
      actions.push_back({{"title", "Convert every line end to CR LF"},
                         {"kind", "quickfix"},
                         {"diagnostics", json::array({diagnostic})},
                         {"edit", {{"changes", {{uri, crlf_edits(*document)}}}}}});
      continue;
    }
    const std::size_t offset = document->offset_of(position_from(diagnostic.at("range").at("start")), encoding_);
    const std::optional<LineInPlace> found = line_at(document->text(), offset);
    if (!found || found->line.header) continue;
    const std::optional<Fix> fix = fix_for(code, *found, offset - at(found->line.offset));
    if (!fix) continue;
    const std::size_t start = at(found->line.offset);
    const json edit = {{"range", range_json(document->position_at(start + fix->from, encoding_),
                                            document->position_at(start + fix->to, encoding_))},
                       {"newText", fix->with}};
    actions.push_back({{"title", fix->title},
                       {"kind", "quickfix"},
                       {"diagnostics", json::array({diagnostic})},
                       {"edit", {{"changes", {{uri, json::array({edit})}}}}}});
  }
  return actions;
}

// A CR in front of every LF that has none.
json Server::crlf_edits(const Document& document) const {
  json edits = json::array();
  const std::string& text = document.text();
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at > 0 && text[at - 1] == '\r') continue;
    const Position place = document.position_at(at, encoding_);
    edits.push_back({{"range", range_json(place, place)}, {"newText", "\r"}});
  }
  return edits;
}

// The header line and each field, as the protocol encodes tokens: each
// relative to the one before, none across a line break (a lone LF splits one).
json Server::semantic_tokens(const json& params) const {
  const Document* document = document_of(params);
  json data = json::array();
  if (document == nullptr) return {{"data", data}};
  std::vector<Span> spans;
  SourceLines lines(bytes_of(document->text()));
  for (std::optional<Line> line; (line = lines.next());) {
    if (line->header) {
      spans.push_back({at(line->offset), line->text.size(), Token::header});
    } else {
      field_spans(*line, spans);
    }
  }
  Position last;
  const std::string& text = document->text();
  for (const Span& span : spans) {
    for (std::size_t from = span.offset, end = span.offset + span.length; from < end;) {
      const std::size_t lf = std::min(text.find('\n', from), end);
      const Position start = document->position_at(from, encoding_);
      const Position stop = document->position_at(lf, encoding_);
      if (stop.character > start.character) {
        const std::uint64_t delta_line = start.line - last.line;
        data.insert(data.end(), {delta_line, delta_line == 0 ? start.character - last.character : start.character,
                                 stop.character - start.character, static_cast<int>(span.token), 0});
        last = start;
      }
      from = lf + 1;
    }
  }
  return {{"data", data}};
}

// Each diagnostic is made and written into the message's text on its own,
// so that a document with findings on every line is never held as JSON.
void Server::publish(const std::string& uri) {
  const Document& document = documents_.at(uri);
  std::string body = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)" +
                     json(uri).dump() + R"(,"diagnostics":[)";
  bool first = true;
  const auto wanted = [this](std::string_view name) { return silenced_.count(name) == 0; };
  const auto found = [&](const lint::Finding& finding) {
    if (!wanted(finding.name)) return;
    const Position start = document.position_of(finding.line, finding.column, encoding_);
    const Position end = document.after_character(document.offset_at(finding.line, finding.column), encoding_);
    body += first ? "" : ",";
    append_diagnostic(body, finding, start, end);
    first = false;
  };
  lint::lint(bytes_of(document.text()), found, {}, wanted);
  body += "]}}";
  send_(body);
}

void Server::send(const json& message) const {
  send_(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::answer(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::fail(const json& id, int code, const std::string& why) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", why}}}});
}

void Server::refuse(int code, const std::string& why) { fail(nullptr, code, why); }

}  // namespace triplet::lsp
