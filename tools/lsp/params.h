// A message's parameters read as the protocol types them: a member of the
// wrong type, or a number that is not an integer in range, is the client's
// error (InvalidParams), never a value taken as another.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "document.h"

namespace triplet::lsp {

struct BadParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Range {
  Position start;
  Position end;
};

// `name` of `object`; throws BadParams where `object` is no object or lacks it.
const nlohmann::json& member(const nlohmann::json& object, std::string_view name);
// The same, or nullptr where it is left out or null.
const nlohmann::json* optional_member(const nlohmann::json& object, std::string_view name);
// A string, an integer from 0, a position and a range, each where the protocol wants one.
const std::string& text_member(const nlohmann::json& object, std::string_view name);
std::uint64_t count_member(const nlohmann::json& object, std::string_view name);
Position position_member(const nlohmann::json& object, std::string_view name);
Range range_member(const nlohmann::json& object, std::string_view name);

}  // namespace triplet::lsp
