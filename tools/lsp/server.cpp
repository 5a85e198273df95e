#include "server.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "findings.h"
#include "json_string.h"
#include "params.h"
#include "quick_fixes.h"
#include "tool_io.h"
#include "tool_run.h"

namespace triplet::lsp {
namespace {

using nlohmann::json;

// An offset in a document, which memory holds whole.
std::size_t at(std::uint64_t offset) { return static_cast<std::size_t>(offset); }

// How much of an answer written in pieces is handed on at a time.
constexpr std::size_t PIECE = 1 << 16;

// The source line that holds `offset` (the text's end counts as the last
// line's), as a run translates it.
struct LineInPlace {
  TranslatedLine translated;
  std::vector<std::uint8_t> text;  // the line's text, kept: the reader's own copy goes with it
};

std::optional<LineInPlace> line_at(const Document& document, std::size_t offset) {
  TranslatedLines lines(bytes_of(document.text()), document.places().before(offset));
  for (const TranslatedLine* line; (line = lines.next()) != nullptr;) {
    if (holds(line->line, offset)) {
      LineInPlace found{*line, {line->line.text.begin(), line->line.text.end()}};
      found.translated.line.text = {};  // read `text` instead
      return found;
    }
  }
  return std::nullopt;
}

// What the hover says of the source line that holds `offset`: the header
// line's copy, or an instruction line's record, where it stands in the code
// file, and the values carried into it.
std::string describe_line_at(const Document& document, std::size_t offset) {
  const std::optional<LineInPlace> found = line_at(document, offset);
  if (!found) return {};
  const TranslatedLine& translated = found->translated;
  const Line& line = translated.line;
  if (line.header) {
    std::string said = "header line: its " + std::to_string(found->text.size()) +
                       " bytes are copied to the code file with CR LF";
    if (line.skipped != 0) said += "; the " + std::to_string(line.skipped) + " bytes past the 255th are cut";
    return said;
  }
  char where[32];
  std::snprintf(where, sizeof where, "%08llx", static_cast<unsigned long long>(translated.code_offset));
  return "record " + hex_of(translated.record) + " at code offset 0x" + where + "; carried in: operation code " +
         std::to_string(translated.before.operation_code) + ", operands " +
         std::to_string(translated.before.operand1) + " and " + std::to_string(translated.before.operand2) +
         "; leaves operation code " + std::to_string(translated.after.operation_code);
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
  if (base_code_of(mnemonic)) spans.push_back({at(line.offset), mnemonic.size(), Token::mnemonic});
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

// Semantic tokens, each five numbers relative to the token before, written
// straight into the message's text: a million lines' worth are never held
// as JSON values.
class TokenWriter {
 public:
  TokenWriter(const Document& document, Encoding encoding, const Put& put)
      : document_(document), positions_(document, encoding), put_(put) {}

  // Hands on what is not handed on yet.
  void finish() { put_({piece_.data(), used_}); }

  // The span as tokens, none across a line break (a lone LF splits one).
  void write(const Span& span) {
    const std::string& text = document_.text();
    for (std::size_t from = span.offset, end = span.offset + span.length; from < end;) {
      const std::size_t lf = std::min(text.find('\n', from), end);
      const Position start = positions_.at(from);
      const Position stop = positions_.at(lf);
      if (stop.character > start.character) {
        const std::uint64_t delta_line = start.line - last_.line;
        put({delta_line, delta_line == 0 ? start.character - last_.character : start.character,
             stop.character - start.character, static_cast<std::uint64_t>(span.token), 0});
        last_ = start;
      }
      from = lf + 1;
    }
  }

 private:
  // One token's five numbers, written in place behind the ones before.
  void put(const std::array<std::uint64_t, 5>& numbers) {
    char* at = piece_.data() + used_;
    for (const std::uint64_t number : numbers) {
      if (!first_) *at++ = ',';
      first_ = false;
      // Most are one digit: the token's kind, its length, the step to it.
      if (number < 10) {
        *at++ = static_cast<char>('0' + number);
      } else {
        at = std::to_chars(at, piece_.data() + piece_.size(), number).ptr;
      }
    }
    used_ = static_cast<std::size_t>(at - piece_.data());
    if (used_ >= PIECE) {
      put_({piece_.data(), used_});
      used_ = 0;
    }
  }

  // Room past PIECE for one token: five numbers of 20 digits and their commas.
  static constexpr std::size_t TOKEN_ROOM = std::size_t{5} * 21;
  const Document& document_;
  PositionCursor positions_;  // the spans come in the text's order
  const Put& put_;
  std::array<char, PIECE + TOKEN_ROOM> piece_{};  // what is not handed on yet
  std::size_t used_ = 0;
  Position last_;
  bool first_ = true;
};

// A position, behind `key`, as the JSON object of it would be written.
void append_position(std::string& body, std::string_view key, Position position) {
  body += key;
  body += R"({"character":)";
  body += tools::decimal(position.character).view();
  body += R"(,"line":)";
  body += tools::decimal(position.line).view();
  body += '}';
}

// One diagnostic, written as the JSON object of it would be (its keys in
// order) but with no object made: for a document with a finding on every
// line, the objects' allocations were most of the time it took.
void append_diagnostic(std::string& body, const lint::Finding& finding, Position start, Position end) {
  body += R"({"code":)";
  tools::append_json_string(body, finding.name);
  body += R"(,"message":)";
  tools::append_json_string(body, finding.message);
  append_position(body, R"(,"range":{"end":)", end);
  append_position(body, R"(,"start":)", start);
  body += R"(},"severity":2,"source":"triplet-lint"})";
}

// Text edits of a document, written one behind another into `out` as the
// JSON objects of them would be, and handed on as they pass a piece's size,
// so that an answer of many is never held as JSON.
class EditsText {
 public:
  EditsText(const Document& document, Encoding encoding, std::string& out, const Put& put)
      : document_(document), encoding_(encoding), out_(out), put_(put) {}

  // The document's bytes from `from` up to `to` replaced by `with`.
  void add(std::size_t from, std::size_t to, std::string_view with) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += R"({"newText":)";
    tools::append_json_string(out_, with);
    append_position(out_, R"(,"range":{"end":)", document_.position_at(to, encoding_));
    append_position(out_, R"(,"start":)", document_.position_at(from, encoding_));
    out_ += "}}";
    if (out_.size() >= PIECE) {
      put_(out_);
      out_.clear();
    }
  }
  [[nodiscard]] const Document& document() const { return document_; }

 private:
  const Document& document_;
  Encoding encoding_;
  std::string& out_;
  const Put& put_;
  bool first_ = true;
};

// Each instruction line the simplest that gives its record, as the library
// reads records back: the code file stays the same, byte for byte. Each
// edit replaces a line's bytes up to its line end and leaves the line end
// as it is, so that an editor that keeps line ends its own way (as a file
// format) writes them back as they were; the header line and all from
// Ctrl-Z on stay as they are. Only the lines that touch the bytes from
// `first` up to `last` are rewritten (a range that ends at a line's start
// leaves that line out, an empty one is the line it stands in); the lines
// before them are still read, for the values they carry.
void format_lines(std::size_t first, std::size_t last, EditsText& edits) {
  const Document& document = edits.document();
  const std::string& text = document.text();
  DocumentLines lines(text, document.place_before(first));
  for (const DocumentLine* read; (read = lines.next()) != nullptr;) {
    const TranslatedLine& translated = read->translated;
    if (translated.line.header) continue;
    const std::size_t start = at(translated.line.offset);
    const std::size_t end = start + read->bytes.size();
    if (start > last) break;
    const bool touched = (start < last || start <= first) && end >= first;
    const LineText simplest = line_of(read_record(translated.record, translated.before));
    if (!touched || tools::as_text(read->bytes) == simplest.view()) continue;
    edits.add(start, end, simplest.view());
  }
}

// A CR in front of every LF that has none, up to the Ctrl-Z that ends the text.
void crlf_edits(EditsText& edits) {
  const std::string& text = edits.document().text();
  const std::size_t end = std::min(text.find(static_cast<char>(END_MARK)), text.size());
  for (std::size_t at = text.find('\n'); at < end; at = text.find('\n', at + 1)) {
    if (at > 0 && text[at - 1] == '\r') continue;
    edits.add(at, at, "\r");
  }
}

// How many diagnostics a document's publish holds at most, where `settings`
// says (`maxDiagnostics`, a whole number; 0 for no limit).
std::optional<std::uint64_t> most_diagnostics_by(const json* settings) {
  const json* most = settings != nullptr ? optional_member(*settings, "maxDiagnostics") : nullptr;
  if (most == nullptr) return std::nullopt;
  if (!most->is_number_unsigned()) throw BadParams("'maxDiagnostics' must be a whole number");
  return most->get<std::uint64_t>();
}

// The last diagnostic of a publish that holds no more than `most`: how many
// findings it leaves out, placed where the first of them stands.
std::string left_out_diagnostic(std::uint64_t left_out, std::uint64_t most, Position first) {
  std::string said = R"({"code":"left-out","message":")";
  said += tools::decimal(left_out).view();
  said += left_out == 1 ? " more finding is" : " more findings are";
  said += " left out from here on: the server sends at most ";
  said += tools::decimal(most).view();
  said += " (the setting maxDiagnostics)\"";
  append_position(said, R"(,"range":{"end":)", first);
  append_position(said, R"(,"start":)", first);
  said += R"(},"severity":3,"source":"triplet-lsp"})";
  return said;
}

// The names of the findings to leave out, as triplet-lint's --no-warn,
// where `settings` gives them (`noWarn`); none where it gives none.
std::optional<std::set<std::string, std::less<>>> silenced_by(const json* settings) {
  if (settings == nullptr) return std::nullopt;
  const json* names = optional_member(*settings, "noWarn");
  if (names == nullptr) return std::nullopt;
  if (!names->is_array()) throw BadParams("'noWarn' must be an array of names");
  std::set<std::string, std::less<>> silenced;
  for (const json& name : *names) {
    if (!name.is_string()) throw BadParams("'noWarn' must be an array of names");
    silenced.insert(name.get<std::string>());
  }
  return silenced;
}

// A message's id, where it may have one: JSON-RPC allows a string, a
// number or null; none where the message has no id.
enum class IdKind : std::uint8_t { none, valid, invalid };
IdKind id_kind(const json& message) {
  const auto found = message.find("id");
  if (found == message.end()) return IdKind::none;
  return found->is_string() || found->is_number() || found->is_null() ? IdKind::valid : IdKind::invalid;
}

}  // namespace

std::optional<int> Server::receive(std::string_view body) {
  const ReadMessage read = read_message(body, &sent_);
  std::optional<int> status;
  if (read.error != 0) {
    fail(read.id.value_or("null"), read.error, read.why);
  } else {
    status = handle(read);
  }
  sent_.restart();  // what a code action was given back is not kept past its answer
  return status;
}

std::optional<int> Server::handle(const ReadMessage& read) {
  const json& message = read.message;
  const bool is_message = message.is_object() && message.contains("jsonrpc") && message["jsonrpc"] == "2.0";
  if (!is_message || !message.contains("method") || !message["method"].is_string()) {
    // A response from the client, or no message at all: only a request is answered.
    if (message.is_object() && !message.contains("method") && message.contains("id")) return std::nullopt;
    refuse(INVALID_REQUEST, "not a JSON-RPC 2.0 request or notification");
    return std::nullopt;
  }
  const IdKind kind = id_kind(message);
  if (kind == IdKind::invalid) {
    refuse(INVALID_REQUEST, "an id is a string or a number");
    return std::nullopt;
  }
  const std::string& method = message["method"].get_ref<const std::string&>();
  if (method == "exit") return shut_down_ ? 0 : 1;
  static const json NO_PARAMS = json::object();
  const auto params = message.find("params");
  const json& given = params == message.end() ? NO_PARAMS : *params;
  try {
    if (kind == IdKind::valid) {
      request(method, given, *read.id);
    } else if (initialized_ && !shut_down_) {
      notification(method, given);
    }
  } catch (const BadParams& wrong) {
    wrong_params(method, kind == IdKind::valid ? &*read.id : nullptr, wrong.what());
  } catch (const json::exception& wrong) {
    wrong_params(method, kind == IdKind::valid ? &*read.id : nullptr, wrong.what());
  }
  return std::nullopt;
}

// A request with parameters it cannot take gets InvalidParams; such a
// notification is dropped, and the log says so.
void Server::wrong_params(const std::string& method, const std::string* id, const std::string& why) {
  if (id != nullptr) {
    fail(*id, INVALID_PARAMS, why);
  } else {
    log(method + " was dropped: " + why);
  }
}

void Server::request(const std::string& method, const json& params, const std::string& id) {
  if (shut_down_) {
    fail(id, INVALID_REQUEST, "the server is shut down: only exit is taken");
  } else if (method == "initialize") {
    if (initialized_) {
      fail(id, INVALID_REQUEST, "the server is initialized already");
    } else {
      initialize(params, id);
    }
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
    formatting(params, id);
  } else if (method == "textDocument/rangeFormatting") {
    range_formatting(params, id);
  } else if (method == "textDocument/codeAction") {
    code_actions(params, id);
  } else if (method == "textDocument/semanticTokens/full") {
    semantic_tokens(params, id, false);
  } else if (method == "textDocument/semanticTokens/range") {
    semantic_tokens(params, id, true);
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
    configure(params);
  }
}

// Nothing of the client's capabilities is taken until all of them are read:
// an initialize that fails leaves the server as it was.
void Server::initialize(const json& params, const std::string& id) {
  Encoding encoding = Encoding::utf16;
  if (const json* capabilities = optional_member(params, "capabilities")) {
    const json* general = optional_member(*capabilities, "general");
    const json* encodings = general != nullptr ? optional_member(*general, "positionEncodings") : nullptr;
    if (encodings != nullptr && !encodings->is_array()) throw BadParams("'positionEncodings' must be an array");
    for (const json& offered : encodings != nullptr ? *encodings : json::array()) {
      encoding = offered == "utf-8" ? Encoding::utf8 : encoding;
    }
  }
  const json* options = optional_member(params, "initializationOptions");
  std::optional<std::set<std::string, std::less<>>> silenced = silenced_by(options);
  const std::optional<std::uint64_t> most = most_diagnostics_by(options);
  encoding_ = encoding;
  if (silenced) silenced_ = std::move(*silenced);
  if (most) most_diagnostics_ = *most;
  initialized_ = true;
  answer(id, {{"capabilities",
               {{"positionEncoding", encoding_ == Encoding::utf8 ? "utf-8" : "utf-16"},
                {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
                {"hoverProvider", true},
                {"completionProvider", json::object()},
                {"inlayHintProvider", true},
                {"documentFormattingProvider", true},
                {"documentRangeFormattingProvider", true},
                {"codeActionProvider", true},
                {"semanticTokensProvider",
                 {{"legend", {{"tokenTypes", TOKEN_TYPES}, {"tokenModifiers", json::array()}}},
                  {"full", true},
                  {"range", true}}}}},
              {"serverInfo", {{"name", "triplet-lsp"}, {"version", tools::library_version().view()}}}});
}

// `settings.triplet.noWarn` and `maxDiagnostics`; settings that say
// nothing of one leave it as it was.
void Server::configure(const json& params) {
  const json* settings = optional_member(params, "settings");
  const json* ours = settings != nullptr ? optional_member(*settings, "triplet") : nullptr;
  std::optional<std::set<std::string, std::less<>>> silenced = silenced_by(ours);
  const std::optional<std::uint64_t> most = most_diagnostics_by(ours);
  if (silenced) silenced_ = std::move(*silenced);
  if (most) most_diagnostics_ = *most;
  // The kinds asked for may have changed what the lint says of lone LFs.
  for (const auto& [uri, document] : documents_) {
    findings_[uri].lint_all(document, wanted());
    publish(uri);
  }
}

void Server::open(const json& params) {
  const json& item = member(params, "textDocument");
  const std::string& uri = text_member(item, "uri");
  const auto [opened, _] = documents_.insert_or_assign(uri, Document(text_member(item, "text")));
  findings_[uri].lint_all(opened->second, wanted());
  publish(uri);
}

// Every change is read before any is made: a didChange is taken whole or not at all.
void Server::change(const json& params) {
  const std::string& uri = text_member(member(params, "textDocument"), "uri");
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array()) throw BadParams("'contentChanges' must be an array");
  struct Change {
    std::optional<Range> range;  // none for the whole text
    const std::string* text;
  };
  std::vector<Change> read;
  for (const json& edit : changes) {
    const bool ranged = edit.is_object() && edit.contains("range");
    read.push_back({ranged ? std::optional<Range>(range_member(edit, "range")) : std::nullopt, &text_member(edit, "text")});
  }
  const auto found = documents_.find(uri);
  if (found == documents_.end()) throw BadParams("no document " + uri + " is open");
  DocumentFindings& findings = findings_[uri];
  for (const Change& edit : read) {
    if (edit.range) {
      findings.lint_after(found->second, found->second.replace(edit.range->start, edit.range->end, *edit.text, encoding_),
                          wanted());
    } else {
      found->second.replace_all(*edit.text);
      findings.lint_all(found->second, wanted());
    }
  }
  publish(uri);
}

void Server::close(const json& params) {
  const std::string& uri = text_member(member(params, "textDocument"), "uri");
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  documents_.erase(uri);
  findings_.erase(uri);
}

json Server::hover(const json& params) const {
  const Document* found = document_of(params);
  const Position position = position_member(params, "position");
  if (found == nullptr) return nullptr;
  const std::string said = describe_line_at(*found, found->offset_of(position, encoding_));
  if (said.empty()) return nullptr;
  return {{"contents", {{"kind", "plaintext"}, {"value", said}}}};
}

const Document* Server::document_of(const json& params) const {
  const auto found = documents_.find(text_member(member(params, "textDocument"), "uri"));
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
  const Range range = range_member(params, "range");
  json hints = json::array();
  if (document == nullptr) return hints;
  TranslatedLines lines(bytes_of(document->text()),
                        document->places().before(document->offset_of(range.start, encoding_)));
  for (const TranslatedLine* line; (line = lines.next()) != nullptr;) {
    if (line->line.header) continue;
    const Position place = document->position_at(text_end_of(line->line), encoding_);
    if (place.line > range.end.line) break;
    if (place.line >= range.start.line) {
      char where[24];
      std::snprintf(where, sizeof where, " @%06llx", static_cast<unsigned long long>(line->code_offset));
      hints.push_back({{"position", {{"line", place.line}, {"character", place.character}}},
                       {"label", hex_of(line->record) + where},
                       {"paddingLeft", true}});
    }
  }
  return hints;
}

void Server::formatting(const json& params, const std::string& id) const {
  const Document* document = document_of(params);
  answer_formatting(id, document, 0, document != nullptr ? document->text().size() : 0);
}

void Server::range_formatting(const json& params, const std::string& id) const {
  const Document* document = document_of(params);
  const Range range = range_member(params, "range");
  const auto offset_of = [&](Position position) {
    return document != nullptr ? document->offset_of(position, encoding_) : 0;
  };
  answer_formatting(id, document, offset_of(range.start), offset_of(range.end));
}

// The edits that format the lines touching the bytes from `first` up to
// `last`, written straight into the answer; none for no document.
void Server::answer_formatting(const std::string& id, const Document* document, std::size_t first,
                               std::size_t last) const {
  send_made(send_, [&](const Put& put) {
    std::string out = R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":[)";
    if (document != nullptr) {
      EditsText edits(*document, encoding_, out, put);
      format_lines(first, last, edits);
    }
    out += "]}";
    put(out);
  });
}

// The quick fixes for the diagnostics the client names, and for a file of LF
// line ends every line end to CR LF. A diagnostic whose code is no string
// is another server's: it gets none. A client may give back every
// diagnostic it was sent, so the answer is written straight into the
// message, each action repeating its diagnostic's text as it was read.
void Server::code_actions(const json& params, const std::string& id) {
  const Document* document = document_of(params);
  const std::string& uri = text_member(member(params, "textDocument"), "uri");
  const json* context = optional_member(params, "context");
  const json* given = context != nullptr ? optional_member(*context, "diagnostics") : nullptr;
  if (given != nullptr && !given->is_array()) throw BadParams("'diagnostics' must be an array");
  if (document == nullptr || given == nullptr) {
    answer(id, json::array());
    return;
  }
  if (sent_.error()) throw BadParams(*sent_.error());
  std::vector<Asked> asked;
  asked.reserve(sent_.all().size());
  for (const SentDiagnostics::Sent& sent : sent_.all()) {
    asked.push_back({sent_.code_of(sent), document->offset_of(sent.start, encoding_)});
  }
  // The lines in front of the first one asked of are read no more than they must be.
  std::size_t first_asked = document->text().size();
  for (const Asked& one : asked) first_asked = std::min(first_asked, one.offset);
  const std::vector<QuickFix> fixes = quick_fixes(document->text(), asked, document->place_before(first_asked));
  std::string changes = R"(],"edit":{"changes":{)";
  tools::append_json_string(changes, uri);
  changes += ":[";
  send_made(send_, [&](const Put& put) {
    put(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":[)");
    std::string one;
    bool first = true;
    const auto action = [&](std::size_t index, std::string_view title, const auto& write_edits) {
      one.assign(first ? R"({"diagnostics":[)" : R"(,{"diagnostics":[)");
      first = false;
      one += sent_.text_of(sent_.all()[index]);
      one += changes;
      EditsText edits(*document, encoding_, one, put);
      write_edits(edits);
      one += R"(]}},"kind":"quickfix","title":)";
      tools::append_json_string(one, title);
      one += '}';
      put(one);
    };
    auto fix = fixes.begin();
    for (std::size_t index = 0; index < asked.size(); ++index) {
      if (asked[index].code == "lf-line-ends") {
        action(index, "Convert every line end to CR LF", [&](EditsText& edits) { crlf_edits(edits); });
      }
      for (; fix != fixes.end() && fix->asked == index; ++fix) {
        action(index, fix->title, [&](EditsText& edits) { edits.add(fix->from, fix->to, fix->with); });
      }
    }
    put("]}");
  });
}

// The header line and each field, as the protocol encodes tokens: of the
// whole document, or (`ranged`) of the lines that touch the request's range,
// read on from the saved place in front of it.
void Server::semantic_tokens(const json& params, const std::string& id, bool ranged) const {
  const Document* document = document_of(params);
  std::size_t first = 0;
  std::size_t last = SIZE_MAX;
  if (document != nullptr && ranged) {
    const Range range = range_member(params, "range");
    first = document->offset_of(range.start, encoding_);
    last = std::max(first, document->offset_of(range.end, encoding_));
  }
  send_made(send_, [&](const Put& put) {
    put(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"data":[)");
    if (document != nullptr) {
      TokenWriter tokens(*document, encoding_, put);
      std::vector<Span> spans;
      // The lines' fields, not what they translate to: the reader of lines alone.
      SourceLines lines(document->text(), document->places().before(first));
      for (std::optional<Line> read; (read = lines.next()).has_value();) {
        const Line& line = *read;
        if (at(line.offset) > last) break;
        if (text_end_of(line) < first) continue;
        spans.clear();
        if (line.header) {
          spans.push_back({at(line.offset), line.text.size(), Token::header});
        } else {
          field_spans(line, spans);
        }
        for (const Span& span : spans) tokens.write(span);
      }
      tokens.finish();
    }
    put("]}}");
  });
}

// Each diagnostic is made and handed on by itself, so that a document with
// findings on every line is never held as JSON, nor, past a few
// megabytes, as text.
void Server::publish(const std::string& uri) {
  const Document& document = documents_.at(uri);
  const DocumentFindings& findings = findings_.at(uri);
  send_made(send_, [&](const Put& put) {
    put(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)" + tools::json_dump(uri) +
        R"(,"diagnostics":[)");
    std::string one;
    std::uint64_t given = 0;
    std::uint64_t left_out = 0;
    Position first_left_out;
    const auto found = [&](const lint::Finding& finding) {
      if (silenced_.count(finding.name) != 0) return;
      const Position start = document.position_of(finding.line, finding.column, encoding_);
      if (most_diagnostics_ != 0 && given == most_diagnostics_) {
        if (left_out++ == 0) first_left_out = start;
        return;
      }
      const Position end = document.after_character(document.offset_at(finding.line, finding.column), encoding_);
      one.clear();
      if (given != 0) one.push_back(',');
      append_diagnostic(one, finding, start, end);
      put(one);
      ++given;
    };
    // A document with too many findings to keep is linted whole again.
    if (findings.too_many()) {
      lint::lint(bytes_of(document.text()), found, {}, wanted());
    } else {
      for (const lint::Finding& finding : findings.all()) found(finding);
    }
    if (left_out != 0) {
      one.assign(1, ',');
      one += left_out_diagnostic(left_out, most_diagnostics_, first_left_out);
      put(one);
    }
    put("]}}");
  });
}

// Whether a kind of finding is asked for.
DocumentFindings::Wanted Server::wanted() const {
  return [this](std::string_view name) { return silenced_.count(name) == 0; };
}

void Server::send(const json& message) const { send_text(send_, tools::json_dump(message)); }

void Server::answer(const std::string& id, const json& result) {
  send_text(send_, R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":)" + tools::json_dump(result) + "}");
}

void Server::fail(const std::string& id, int code, const std::string& why) {
  send_text(send_, R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) +
                       R"(,"message":)" + tools::json_dump(why) + "}}");
}

void Server::refuse(int code, const std::string& why) { fail("null", code, why); }

// A notification that could not be taken, said where the client shows the server's log.
void Server::log(const std::string& text) {
  constexpr int WARNING = 2;
  send({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", WARNING}, {"message", text}}}});
}

}  // namespace triplet::lsp
