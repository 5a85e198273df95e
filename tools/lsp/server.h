// triplet-lsp's answers: one JSON-RPC message in, what goes out for it.
// The rules are the library's and the findings triplet-lint's own, so that
// an editor shows what the lint says, on the same lines.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "document.h"

namespace triplet::lsp {

// JSON-RPC's and the protocol's error codes.
inline constexpr int PARSE_ERROR = -32700;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int METHOD_NOT_FOUND = -32601;
inline constexpr int INVALID_PARAMS = -32602;
inline constexpr int SERVER_NOT_INITIALIZED = -32002;

class Server {
 public:
  // Takes each message that goes out, as its JSON text.
  using Send = std::function<void(std::string_view)>;
  explicit Server(Send send) : send_(std::move(send)) {}

  // Handles one message. Once `exit` has come: the status to end with.
  std::optional<int> handle(const nlohmann::json& message);
  // What a message that could not be read gets.
  void refuse(int code, const std::string& why);

 private:
  void dispatch(const std::string& method, const nlohmann::json& params, const nlohmann::json* id);
  void request(const std::string& method, const nlohmann::json& params, const nlohmann::json& id);
  void notification(const std::string& method, const nlohmann::json& params);
  void answer(const nlohmann::json& id, nlohmann::json result);
  void fail(const nlohmann::json& id, int code, const std::string& why);

  nlohmann::json initialize(const nlohmann::json& params);
  void take_settings(const nlohmann::json& settings);
  void open(const nlohmann::json& params);
  void change(const nlohmann::json& params);
  void close(const nlohmann::json& params);
  [[nodiscard]] const Document* document_of(const nlohmann::json& params) const;
  [[nodiscard]] nlohmann::json hover(const nlohmann::json& params) const;
  [[nodiscard]] static nlohmann::json completion();
  [[nodiscard]] nlohmann::json inlay_hints(const nlohmann::json& params) const;
  [[nodiscard]] nlohmann::json formatting(const nlohmann::json& params) const;
  [[nodiscard]] nlohmann::json range_formatting(const nlohmann::json& params) const;
  [[nodiscard]] nlohmann::json format_lines(const Document& document, std::size_t first, std::size_t last) const;
  [[nodiscard]] nlohmann::json semantic_tokens(const nlohmann::json& params) const;
  [[nodiscard]] nlohmann::json code_actions(const nlohmann::json& params) const;
  [[nodiscard]] nlohmann::json crlf_edits(const Document& document) const;
  // The lint's findings of one document, as the protocol's diagnostics.
  void publish(const std::string& uri);

  void send(const nlohmann::json& message) const;

  Send send_;
  bool initialized_ = false;
  bool shut_down_ = false;
  Encoding encoding_ = Encoding::utf16;
  std::set<std::string, std::less<>> silenced_;
  std::map<std::string, Document, std::less<>> documents_;
};

}  // namespace triplet::lsp
