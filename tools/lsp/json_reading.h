// A message's JSON, read so that no client can make the server recurse
// without bound or hold many times the message's size: a message nested
// deeper than MAX_DEPTH, or one whose values would take more than
// memory_budget() to hold, is refused before it is built. The id is kept as
// its text, so that an answer gives it back exactly as it was sent, an
// integer of any size included.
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

ReadMessage read_message(std::string_view body);

}  // namespace triplet::lsp
