// The companions' command lines: long options as --NAME or --NAME=VALUE,
// short ones as -X, "--" before names that start with "-", and "-" for
// standard input. Every wrong command line gets a message that names what
// was written.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace triplet::tools {

struct OptionSpec {
  std::string_view name;  // without its "--"
  bool takes_value = false;
  char short_name = 0;    // 0: none
};

// Hands each option to `take` with its value, and puts the other arguments
// in `operands`. Returns what is wrong with the command line, or nothing;
// `take` may return a message of its own.
inline std::optional<std::string> parse_command_line(
    int argc, char** argv, std::span<const OptionSpec> known_options,
    const std::function<std::optional<std::string>(const OptionSpec&, std::string_view)>& take,
    std::vector<std::string>& operands) {
  bool options_end = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (options_end || argument == "-" || argument.empty() || argument[0] != '-') {
      operands.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    std::string_view value;
    bool has_value = false;
    if (argument.substr(0, 2) == "--") {
      const std::size_t equals = argument.find('=');
      const std::string_view name = argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      has_value = equals != std::string_view::npos;
      if (has_value) value = argument.substr(equals + 1);
      for (const OptionSpec& known : known_options) option = known.name == name ? &known : option;
    } else if (argument.size() == 2) {
      for (const OptionSpec& known : known_options) {
        option = known.short_name != 0 && known.short_name == argument[1] ? &known : option;
      }
    }
    if (option == nullptr) return "unrecognized option '" + std::string(argument) + "'";
    const std::string written = "--" + std::string(option->name);
    if (option->takes_value && !has_value) return "option '" + written + "' needs a value (" + written + "=VALUE)";
    if (!option->takes_value && has_value) return "option '" + written + "' takes no value";
    if (auto wrong = take(*option, value)) return wrong;
  }
  return std::nullopt;
}

}  // namespace triplet::tools
