// triplet-dump [OPTIONS] [CODE]: reads a code file back. By default it lists
// the header and every record with a reading of it; with --source it writes a
// source that triplet translates into the very same bytes. Where no source
// gives the bytes, what was written stops before the record at fault. The
// code file streams through: memory stays flat for any size.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "checked_output.h"
#include "code_reading.h"
#include "command_line.h"
#include "tool_io.h"
#include "tool_run.h"

namespace {

constexpr const char* PROGRAM = "triplet-dump";

constexpr const char* USAGE =
    "Usage: triplet-dump [OPTIONS] [CODE]\n"
    "Read a code file of triplet back: list its header and records with a reading of\n"
    "each, or write a source that translates into the very same bytes.\n"
    "With no CODE, or when CODE is - or empty, read standard input.\n"
    "\n"
    "  -s, --source   write a source (CR LF lines) in place of the listing\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Exit status: 0 when every record has a reading, 1 when no source can give the\n"
    "bytes (the message says which record, or the header line, and why), 2 on\n"
    "trouble of any kind: CODE cannot be read, the output cannot be written, or the\n"
    "options are wrong.\n";

constexpr triplet::tools::OptionSpec OPTIONS[] = {{"source", false, 's'}, {"help", false, 'h'}, {"version", false}};

// The dump of the code file named, written to `out`: the exit status.
int dump_code(int argc, char** argv, triplet::tools::CheckedOutput& out) {
  bool source = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
  const auto take = [&](const triplet::tools::OptionSpec& option, std::string_view) -> std::optional<std::string> {
    source = source || option.name == "source";
    help = help || option.name == "help";
    version = version || option.name == "version";
    return std::nullopt;
  };
  if (const auto wrong = triplet::tools::parse_command_line(argc, argv, OPTIONS, take, paths)) {
    return triplet::tools::usage_error(PROGRAM, *wrong);
  }
  if (help) return triplet::tools::show(out, USAGE);
  if (version) return triplet::tools::show_version(out, "triplet-dump");
  if (paths.size() > 1) return triplet::tools::usage_error(PROGRAM, "one code file at a time");
  // An empty name is standard input, as it is to triplet.
  const std::string path = paths.empty() || paths[0] == "-" ? "" : paths[0];
  const std::string name =
      path.empty() ? "standard input" : triplet::tools::escaped(path, triplet::tools::Escape::control_only);
  triplet::FileSource code(path.c_str(), triplet::tools::input_buffer());
  // Typed at a terminal, Enter is the CR LF it is to triplet.
  triplet::TerminalBytes typed(code);
  triplet::ByteSource& bytes = code.terminal() ? static_cast<triplet::ByteSource&>(typed) : code;
  triplet::dump::CodeReadEnd end{.problem = std::nullopt, .read_failed = true};
  if (code.error() == 0) end = triplet::dump::read_code(bytes, source, [&](std::string_view piece) { out.put(piece); });
  const std::optional<std::string>& problem = end.problem;
  if (end.read_failed) {
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name.c_str(), std::strerror(code.error()));
    return 2;
  }
  // What was written goes out before the reason it stops where it does.
  out.finish();
  if (problem) std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name.c_str(), problem->c_str());
  return problem ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  triplet::tools::use_binary_standard_streams();
  triplet::hold_closed_standard_handles();
  return triplet::tools::run_tool(PROGRAM, [&](triplet::tools::CheckedOutput& out) { return dump_code(argc, argv, out); });
}
