// triplet-lint [OPTIONS] [SOURCE...]: says what the translator will silently
// do with each source, one finding a line as compilers write them, or lists
// every line with its record. Each source streams through the library's line
// reader and each finding is written as its line is done, so memory stays
// flat for any input.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checked_output.h"
#include "command_line.h"
#include "findings.h"
#include "json_string.h"
#include "tool_io.h"
#include "tool_run.h"

namespace {

using triplet::tools::CheckedOutput;

constexpr const char* PROGRAM = "triplet-lint";

constexpr const char* USAGE =
    "Usage: triplet-lint [OPTIONS] [SOURCE...]\n"
    "Say what triplet will silently do with each source: one finding a line,\n"
    "FILE:LINE:COLUMN: warning: MESSAGE [NAME]. With no SOURCE, or when SOURCE\n"
    "is - or empty, read standard input.\n"
    "\n"
    "      --no-warn=NAME   leave out the findings called NAME (any number of times)\n"
    "      --listing        list every line with its code file offset and record\n"
    "      --format=FORMAT  gcc (the default) or sarif (SARIF 2.1.0)\n"
    "  -h, --help           show this help and end\n"
    "      --version        show the version and end\n"
    "\n"
    "Exit status: 0 with no findings, 1 with findings, 2 on trouble of any kind:\n"
    "a file that cannot be read, an output that cannot be written, or wrong\n"
    "options.\n"
    "\n"
    "The findings, by the NAME that --no-warn takes:\n";

constexpr triplet::tools::OptionSpec OPTIONS[] = {
    {"no-warn", true}, {"listing", false}, {"format", true}, {"help", false, 'h'}, {"version", false}};

// The help: the usage, then each finding's name and what it says.
int show_help(CheckedOutput& out) {
  out.put(USAGE);
  for (const triplet::lint::Check& check : triplet::lint::checks()) {
    out.put("  ");
    out.put(check.name);
    out.put(std::string(check.name.size() < 18 ? 18 - check.name.size() : 1, ' '));
    out.put(check.summary);
    out.put("\n");
  }
  return 0;
}

// The findings' names, for a --no-warn that names none of them.
std::string finding_names() {
  std::string names;
  for (const triplet::lint::Check& check : triplet::lint::checks()) {
    names += names.empty() ? "" : ", ";
    names += check.name;
  }
  return names;
}

// A name as a URI reference (RFC 3986): the unreserved bytes and '/' as they
// are, every other byte percent-encoded; an absolute name as a file URI.
std::string uri_of(const std::string& name) {
  std::string uri = !name.empty() && name[0] == '/' ? "file://" : "";
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/') {
      uri.push_back(c);
    } else {
      constexpr const char* DIGITS = "0123456789ABCDEF";
      uri.push_back('%');
      uri.push_back(DIGITS[byte >> 4]);
      uri.push_back(DIGITS[byte & 15]);
    }
  }
  return uri;
}

// What a SARIF result names as its file: a URI, or for standard input an
// artifact that is no file.
nlohmann::json artifact_of(const std::string& path) {
  if (path == "-") return {{"description", {{"text", "standard input"}}}};
  return {{"uri", uri_of(path)}};
}

// A SARIF log written piece by piece: the run's opening, each result as it
// is found, and the invocation at the close. The log as a whole is never held.
class SarifLog {
 public:
  explicit SarifLog(CheckedOutput& out) : out_(out) {
    nlohmann::json rules = nlohmann::json::array();
    for (const triplet::lint::Check& check : triplet::lint::checks()) {
      rules.push_back({{"id", check.name}, {"shortDescription", {{"text", check.summary}}}});
    }
    const nlohmann::json tool = {{"driver", {{"name", PROGRAM}, {"version", triplet::tools::library_version().view()}, {"rules", rules}}}};
    out_.put("{\"version\": \"2.1.0\", \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
             " \"runs\": [{\"tool\": ");
    out_.put(triplet::tools::json_dump(tool));
    out_.put(",\n  \"columnKind\": \"unicodeCodePoints\",\n  \"results\": [");
  }

  // Each result is one object of the same shape, written as the JSON
  // library writes it (its keys in order) but with no value made: its
  // file's part is made once for each file, and for each finding only its
  // values are written, which keeps a flood of findings quick.
  void result(const std::string& path, const triplet::lint::Finding& finding) {
    if (!path_ || path != *path_) {
      path_ = path;
      artifact_ = triplet::tools::json_dump(artifact_of(path));
    }
    row_.assign(first_ ? "\n    " : ",\n    ");
    first_ = false;
    row_ += R"({"level":"warning","locations":[{"physicalLocation":{"artifactLocation":)";
    row_ += artifact_;
    row_ += R"(,"region":{"startColumn":)";
    row_ += triplet::tools::decimal(finding.character_column).view();
    row_ += R"(,"startLine":)";
    row_ += triplet::tools::decimal(finding.line).view();
    row_ += R"(}}}],"message":{"text":)";
    triplet::tools::append_json_string(row_, finding.message);
    row_ += R"(},"ruleId":)";
    triplet::tools::append_json_string(row_, finding.name);
    row_ += '}';
    out_.put(row_);
  }

  void unreadable(const std::string& path, const std::string& why) {
    notifications_.push_back({{"level", "error"},
                              {"message", {{"text", (path == "-" ? std::string("standard input") : path) + ": " + why}}},
                              {"locations", {{{"physicalLocation", {{"artifactLocation", artifact_of(path)}}}}}}});
  }

  void close() {
    const nlohmann::json invocation = {{"executionSuccessful", notifications_.empty()},
                                       {"toolExecutionNotifications", notifications_}};
    out_.put("],\n  \"invocations\": [");
    out_.put(triplet::tools::json_dump(invocation));
    out_.put("]}]}\n");
  }

 private:
  CheckedOutput& out_;
  bool first_ = true;
  std::optional<std::string> path_;  // of the results so far; none before the first
  std::string artifact_;             // its artifactLocation, as JSON
  std::string row_;                  // the result being written, its room kept
  // One for each file that could not be read: few, whatever the input.
  nlohmann::json notifications_ = nlohmann::json::array();
};

void put_listed(CheckedOutput& out, const triplet::lint::Listed& line) {
  char number[48];
  std::snprintf(number, sizeof number, "%6llu  %08llx  ", static_cast<unsigned long long>(line.line),
                static_cast<unsigned long long>(line.code_offset));
  std::string row = number;
  if (line.header) {
    row += "header    ";
  } else {
    for (const std::uint8_t byte : line.record) {
      triplet::tools::append_hex(byte, row);
      row.push_back(' ');
    }
    row.push_back(' ');
  }
  triplet::tools::append_escaped(triplet::tools::as_text(line.text), row);
  row.push_back('\n');
  out.put(row);
}

// What the command line asks for.
struct LintOptions {
  std::set<std::string, std::less<>> silenced;  // the findings --no-warn leaves out
  bool listing = false;
  bool sarif = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
};

// One option into `options`: what is wrong with its value, or nothing.
std::optional<std::string> take_option(const triplet::tools::OptionSpec& option, std::string_view value,
                                       LintOptions& options) {
  if (option.name == "no-warn") {
    bool known = false;
    for (const triplet::lint::Check& check : triplet::lint::checks()) known = known || check.name == value;
    if (!known) return "no finding is called '" + triplet::tools::escaped(value) + "'; they are " + finding_names();
    options.silenced.emplace(value);
  } else if (option.name == "format") {
    if (value != "sarif" && value != "gcc") return "no format is called '" + triplet::tools::escaped(value) + "'";
    options.sarif = value == "sarif";
  } else {
    options.listing = options.listing || option.name == "listing";
    options.help = options.help || option.name == "help";
    options.version = options.version || option.name == "version";
  }
  return std::nullopt;
}

// The lint of one source after another, each finding written as it is
// found, in the form the options ask for.
class SourceLinter {
 public:
  SourceLinter(const LintOptions& options, CheckedOutput& out) : options_(options), out_(out) {
    if (options.sarif) log_.emplace(out);
  }

  // `path` "-" (or empty) is standard input, as to triplet.
  void lint(std::string path) {
    if (path.empty()) path = "-";
    shown_ = path == "-" ? std::string("<stdin>") : triplet::tools::escaped(path, triplet::tools::Escape::control_only);
    const auto wanted = [this](std::string_view name) { return options_.silenced.count(name) == 0; };
    const auto found = [&](const triplet::lint::Finding& finding) { put_finding(path, finding); };
    std::function<void(const triplet::lint::Listed&)> listed;
    if (options_.listing) listed = [this](const triplet::lint::Listed& line) { put_listed(out_, line); };
    triplet::FileSource source(path == "-" ? "" : path.c_str(), triplet::tools::input_buffer());
    if (source.error() == 0 && triplet::lint::lint(source, found, listed, wanted)) return;
    const std::string why = std::strerror(source.error());
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, path == "-" ? "standard input" : shown_.c_str(), why.c_str());
    if (log_) log_->unreadable(path, why);
    unreadable_ = true;
  }

  // Closes the log: the exit status.
  int finish() {
    if (log_) log_->close();
    return unreadable_ ? 2 : any_finding_ ? 1 : 0;
  }

 private:
  void put_finding(const std::string& path, const triplet::lint::Finding& finding) {
    if (!options_.silenced.empty() && options_.silenced.count(finding.name) != 0) return;
    any_finding_ = true;
    if (log_) {
      log_->result(path, finding);
    } else if (!options_.listing) {
      // The row straight into the output's buffer, its room tested once.
      triplet::tools::ShortText place;
      place.add(":").add(finding.line).add(":").add(finding.column).add(": warning: ");
      out_.put({shown_, place.view(), finding.message, " [", finding.name, "]\n"});
    }
  }

  const LintOptions& options_;
  CheckedOutput& out_;
  std::optional<SarifLog> log_;
  std::string shown_;  // the source's name as findings show it
  bool any_finding_ = false;
  bool unreadable_ = false;
};

// The lint of every source named, written to `out`: the exit status.
int lint_sources(int argc, char** argv, CheckedOutput& out) {
  LintOptions options;
  const auto take = [&options](const triplet::tools::OptionSpec& option, std::string_view value) {
    return take_option(option, value, options);
  };
  if (const auto wrong = triplet::tools::parse_command_line(argc, argv, OPTIONS, take, options.paths)) {
    return triplet::tools::usage_error(PROGRAM, *wrong);
  }
  if (options.help) return show_help(out);
  if (options.version) return triplet::tools::show_version(out, "triplet-lint");
  if (options.listing && options.sarif) {
    return triplet::tools::usage_error(PROGRAM, "--listing lists in its own form: not with --format=sarif");
  }
  if (options.paths.empty()) options.paths.emplace_back("-");
  SourceLinter linter(options, out);
  for (const std::string& path : options.paths) linter.lint(path);
  return linter.finish();
}

}  // namespace

int main(int argc, char** argv) {
  triplet::tools::use_binary_standard_streams();
  triplet::hold_closed_standard_handles();
  return triplet::tools::run_tool(PROGRAM, [&](CheckedOutput& out) { return lint_sources(argc, argv, out); });
}
