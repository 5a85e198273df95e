// triplet-lsp's answers: one JSON-RPC message in, what goes out for it.
// The rules are the library's and the findings triplet-lint's own, so that
// an editor shows what the lint says, on the same lines. The lifecycle is
// the protocol's: before a successful `initialize` only `exit` is taken,
// after `shutdown` every request but `exit` is refused; each parameter is
// checked for its type and range before it is used, and a notification
// that cannot be taken is dropped whole, with a log message that says why.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "document.h"
#include "document_findings.h"
#include "json_reading.h"
#include "sent_diagnostics.h"
#include "transport.h"

namespace triplet::lsp {

// How many diagnostics a publish holds unless the client's maxDiagnostics
// says otherwise: the rest are counted in one more diagnostic.
inline constexpr std::uint64_t DEFAULT_MOST_DIAGNOSTICS = 10000;

class Server {
 public:
  // Takes each message that goes out, as the body of its JSON text.
  using Send = std::function<void(const Body&)>;
  explicit Server(Send send) : send_(std::move(send)) {}

  // Takes one message's body. Once `exit` has come: the status to end with.
  std::optional<int> receive(std::string_view body);
  // What a message that could not be read gets.
  void refuse(int code, const std::string& why);

 private:
  std::optional<int> handle(const ReadMessage& read);
  void request(const std::string& method, const nlohmann::json& params, const std::string& id);
  void notification(const std::string& method, const nlohmann::json& params);
  void answer(const std::string& id, const nlohmann::json& result);
  void fail(const std::string& id, int code, const std::string& why);
  void log(const std::string& text);
  void wrong_params(const std::string& method, const std::string* id, const std::string& why);

  void initialize(const nlohmann::json& params, const std::string& id);
  void open(const nlohmann::json& params);
  void change(const nlohmann::json& params);
  void close(const nlohmann::json& params);
  void configure(const nlohmann::json& params);
  [[nodiscard]] const Document* document_of(const nlohmann::json& params) const;
  [[nodiscard]] nlohmann::json hover(const nlohmann::json& params) const;
  [[nodiscard]] static nlohmann::json completion();
  [[nodiscard]] nlohmann::json inlay_hints(const nlohmann::json& params) const;
  void formatting(const nlohmann::json& params, const std::string& id) const;
  void range_formatting(const nlohmann::json& params, const std::string& id) const;
  void answer_formatting(const std::string& id, const Document* document, std::size_t first, std::size_t last) const;
  void semantic_tokens(const nlohmann::json& params, const std::string& id, bool ranged) const;
  void code_actions(const nlohmann::json& params, const std::string& id);
  // The lint's findings of one document, as the protocol's diagnostics.
  void publish(const std::string& uri);
  [[nodiscard]] DocumentFindings::Wanted wanted() const;

  void send(const nlohmann::json& message) const;

  Send send_;
  bool initialized_ = false;
  bool shut_down_ = false;
  Encoding encoding_ = Encoding::utf16;
  std::set<std::string, std::less<>> silenced_;
  // How many diagnostics a publish holds at most (0: all of them). An editor
  // shows a few screens of them, and each publish sends them all again.
  std::uint64_t most_diagnostics_ = DEFAULT_MOST_DIAGNOSTICS;
  std::map<std::string, Document, std::less<>> documents_;
  // Each open document's findings, kept through its edits.
  std::map<std::string, DocumentFindings, std::less<>> findings_;
  // The diagnostics the message being read gives back, for a code action.
  SentDiagnostics sent_;
};

}  // namespace triplet::lsp
