// JSON text as the companions that speak JSON write it: compact, as the JSON
// library dumps a value, with bytes that are no UTF-8 replaced; and a string
// written straight behind a row, most of them without the library, so that
// a flood of findings or diagnostics makes no JSON value for each.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tool_io.h"

namespace triplet::tools {

inline std::string json_dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `text` as a JSON string, as json_dump writes one: printable ASCII as it
// stands, each quote and backslash behind a backslash; any other text (a
// control byte, or a byte past ASCII) through the library.
inline void append_json_string(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += '"';
  auto from = text.begin();
  for (auto at = text.begin(); at != text.end(); ++at) {
    const char byte = *at;
    if (byte >= ' ' && byte <= '~' && byte != '"' && byte != '\\') continue;
    if (byte < ' ' || byte > '~') {
      out.resize(start);
      out += json_dump(std::string(text));
      return;
    }
    out.append(from, at);
    out += '\\';
    from = at;  // the quote or backslash itself goes out with what follows it
  }
  out.append(from, text.end());
  out += '"';
}

// `value` as json_dump writes it, appended to `out`: its strings and
// integers without the library, which a value of many small members (a
// diagnostic given back) spends most of its dump's time on.
inline void append_json(std::string& out, const nlohmann::json& value) {
  if (value.is_object()) {
    char before = '{';
    for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
      out += before;
      before = ',';
      append_json_string(out, key);
      out += ':';
      append_json(out, member);
    }
    out += before == '{' ? "{}" : "}";
  } else if (value.is_array()) {
    char before = '[';
    for (const nlohmann::json& element : value.get_ref<const nlohmann::json::array_t&>()) {
      out += before;
      before = ',';
      append_json(out, element);
    }
    out += before == '[' ? "[]" : "]";
  } else if (value.is_string()) {
    append_json_string(out, value.get_ref<const std::string&>());
  } else if (value.is_number_unsigned()) {
    out += decimal(value.get<std::uint64_t>()).view();
  } else {
    out += json_dump(value);
  }
}

}  // namespace triplet::tools
