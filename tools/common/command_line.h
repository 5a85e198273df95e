// The companions' command lines, as getopt_long reads them: long options as
// --NAME, or with a value as --NAME=VALUE or --NAME VALUE (the next
// argument, whatever it starts with), short ones as -X, "--" before names
// that start with "-", and "-" for standard input. Every wrong command line
// gets a message that names what was written.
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

// One option as written: the known option it names (none for an unknown
// one) and the value after "=", where there is one.
struct WrittenOption {
  const OptionSpec* option = nullptr;
  std::optional<std::string_view> value;
};

// `argument`, which starts with "-", as --NAME, --NAME=VALUE or -X.
inline WrittenOption written_option(std::string_view argument, std::span<const OptionSpec> known_options) {
  WrittenOption written;
  if (argument.substr(0, 2) == "--") {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    if (equals != std::string_view::npos) written.value = argument.substr(equals + 1);
    for (const OptionSpec& known : known_options) written.option = known.name == name ? &known : written.option;
  } else if (argument.size() == 2) {
    for (const OptionSpec& known : known_options) {
      written.option = known.short_name != 0 && known.short_name == argument[1] ? &known : written.option;
    }
  }
  return written;
}

// What is wrong with an option as written, or nothing.
inline std::optional<std::string> option_error(std::string_view argument, const WrittenOption& written) {
  if (written.option == nullptr) return "unrecognized option '" + std::string(argument) + "'";
  const std::string name = "--" + std::string(written.option->name);
  if (written.option->takes_value && !written.value) {
    return "option '" + name + "' needs a value (" + name + "=VALUE or " + name + " VALUE)";
  }
  if (!written.option->takes_value && written.value) return "option '" + name + "' takes no value";
  return std::nullopt;
}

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
    } else if (argument == "--") {
      options_end = true;
    } else {
      WrittenOption written = written_option(argument, known_options);
      // A value left out of the option itself is the next argument's.
      if (written.option != nullptr && written.option->takes_value && !written.value && index + 1 < argc) {
        written.value = argv[++index];
      }
      if (auto wrong = option_error(argument, written)) return wrong;
      if (auto wrong = take(*written.option, written.value.value_or(std::string_view{}))) return wrong;
    }
  }
  return std::nullopt;
}

}  // namespace triplet::tools
