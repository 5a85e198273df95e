// A message's JSON, read so that no client can make the server recurse
// without bound or hold many times the message's size: a message nested
// deeper than MAX_DEPTH, or one whose values would take more than
// memory_budget() to hold, is refused before it is built. The id is kept as
// its text, so that an answer gives it back exactly as it was sent, an
// integer of any size included. The diagnostics of a request's context may
// be handed on one at a time as they are read, so that the thousands a
// client sends back are never held as values all at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace triplet::lsp {

// JSON-RPC's and the protocol's error codes.
inline constexpr int PARSE_ERROR = -32700;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int METHOD_NOT_FOUND = -32601;
inline constexpr int INVALID_PARAMS = -32602;
inline constexpr int SERVER_NOT_INITIALIZED = -32002;

// The protocol's messages nest some eight levels; a client's own data in
// them (a diagnostic's `data`) has room to spare.
inline constexpr std::size_t MAX_DEPTH = 128;

// What the values of a message of `size` bytes may take to hold, as
// estimated while they are read: four times the text, and 16 MiB for any
// message, which covers every request an editor makes of a document.
constexpr std::size_t memory_budget(std::size_t size) { return 4 * size + (std::size_t{16} << 20); }

struct ReadMessage {
  nlohmann::json message;         // discarded where the text could not be taken
  std::optional<std::string> id;  // the top level's id as sent, where one was read
  int error = 0;                  // 0, or the JSON-RPC error code the message gets
  std::string why;                // what was wrong, for that error
};

// Takes the elements of the array at params.context.diagnostics (where a
// code action's request holds the diagnostics it is asked about, as many as
// the client was sent) one at a time: each as its value, and as the text
// that json_dump writes of it, which an answer repeats. The message then
// holds an empty array there.
class DiagnosticsTaker {
 public:
  virtual void restart() = 0;  // an array of them begins, in place of any before
  virtual void take(const nlohmann::json& diagnostic, std::string_view text) = 0;

 protected:
  DiagnosticsTaker() = default;
  DiagnosticsTaker(const DiagnosticsTaker&) = default;
  DiagnosticsTaker& operator=(const DiagnosticsTaker&) = default;
  ~DiagnosticsTaker() = default;
};

// What the reader counts for each diagnostic handed on besides its text:
// the taker's record of what it reads of it.
inline constexpr std::size_t TAKEN_DIAGNOSTIC = 96;

// Reads `body`; with `taker`, hands it the diagnostics of the message's
// context as they are read, their text counted against the memory budget.
// A faster lexer reads it where it can, and the JSON library's own where
// the two might differ, so the result is always the library's reading.
ReadMessage read_message(std::string_view body, DiagnosticsTaker* taker = nullptr);
// The same, read by the library's lexer alone: what read_message must agree with.
ReadMessage read_message_by_library(std::string_view body, DiagnosticsTaker* taker = nullptr);

}  // namespace triplet::lsp
