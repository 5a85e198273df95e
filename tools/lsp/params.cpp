/*
 * Looks members up in a message's JSON, the typed readers built on member(), so that a wrong kind
 * at any depth leaves as BadParams naming the innermost member at fault.
 */
#include "params.h"

namespace triplet::lsp {

using nlohmann::json;

const json* optional_member(const json& object, std::string_view name) {
  if (!object.is_object()) throw BadParams("'" + std::string(name) + "' is wanted in an object");
  const auto found = object.find(name);
  // A null counts as left out, so member() calls the "line" of {"line":null} missing. The pointer
  // leads into `object` and lasts no longer than it.
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

const json& member(const json& object, std::string_view name) {
  const json* found = optional_member(object, name);
  if (found == nullptr) throw BadParams("'" + std::string(name) + "' is missing");
  return *found;
}

const std::string& text_member(const json& object, std::string_view name) {
  const json& value = member(object, name);
  if (!value.is_string()) throw BadParams("'" + std::string(name) + "' must be a string");
  return value.get_ref<const std::string&>();
}

std::uint64_t count_member(const json& object, std::string_view name) {
  const json& value = member(object, name);
  // The library holds every integer from 0 up as unsigned; -1, 1.5, 1e30
  // and an integer past 64 bits are none.
  if (!value.is_number_unsigned()) throw BadParams("'" + std::string(name) + "' must be an integer from 0");
  return value.get<std::uint64_t>();
}

Position position_member(const json& object, std::string_view name) {
  const json& value = member(object, name);
  // A value that is no object fails at the first member looked up: {"start":5} gives "'line' is
  // wanted in an object".
  return {count_member(value, "line"), count_member(value, "character")};
}

Range range_member(const json& object, std::string_view name) {
  const json& value = member(object, name);
  return {position_member(value, "start"), position_member(value, "end")};
}

}  // namespace triplet::lsp
