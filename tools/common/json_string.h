// JSON text as the companions that speak JSON write it: compact, as the JSON
// library dumps a value, with bytes that are no UTF-8 replaced; and a string
// written straight behind a row, most of them without the library, so that
// a flood of findings or diagnostics makes no JSON value for each.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace triplet::tools {

inline std::string json_dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `text` as a JSON string, as json_dump writes one: printable ASCII as it
// stands, each quote and backslash behind a backslash; any other text (a
// control byte, or a byte past ASCII) through the library.
inline void append_json_string(std::string& out, std::string_view text) {
  const bool printable = std::all_of(text.begin(), text.end(), [](char byte) { return byte >= ' ' && byte <= '~'; });
  if (!printable) {
    out += json_dump(std::string(text));
    return;
  }
  out += '"';
  const auto special = [](char byte) { return byte == '"' || byte == '\\'; };
  for (auto from = text.begin(); from != text.end();) {
    const auto escaped = std::find_if(from, text.end(), special);
    out.append(from, escaped);
    if (escaped == text.end()) break;
    out += '\\';
    out += *escaped;
    from = escaped + 1;
  }
  out += '"';
}

}  // namespace triplet::tools
