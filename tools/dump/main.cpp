// triplet-dump [OPTIONS] [CODE]: reads a code file back. By default it lists
// the header and every record with a reading of it; with --source it writes a
// source that triplet translates into the very same bytes. Where no source
// gives the bytes, what was written stops before the record at fault.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "code_reading.h"
#include "tool_io.h"

namespace {

constexpr const char* USAGE =
    "Usage: triplet-dump [OPTIONS] [CODE]\n"
    "Read a code file of triplet back: list its header and records with a reading of\n"
    "each, or write a source that translates into the very same bytes.\n"
    "With no CODE, or when CODE is -, read standard input.\n"
    "\n"
    "  -s, --source   write a source (CR LF lines) in place of the listing\n"
    "      --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Exit status: 0 when every record has a reading, 1 when no source can give the\n"
    "bytes (the message says which record and why), 2 when CODE cannot be read or\n"
    "the options are wrong.\n";

int usage_error(const std::string& why) { return triplet::tools::usage_error("triplet-dump", why); }

}  // namespace

int main(int argc, char** argv) {
  bool source = false;
  const option options[] = {{"source", no_argument, nullptr, 's'},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'v'},
                            {nullptr, 0, nullptr, 0}};
  opterr = 0;  // the messages below name the program as its users call it
  for (int option; (option = getopt_long(argc, argv, "s", options, nullptr)) != -1;) {
    switch (option) {
      case 's': source = true; break;
      case 'h': std::fputs(USAGE, stdout); return 0;
      case 'v': std::puts("triplet-dump (triplet) " TRIPLET_VERSION); return 0;
      default: return usage_error(std::string("unrecognized option '") + argv[optind - 1] + "'");
    }
  }
  if (argc - optind > 1) return usage_error("one code file at a time");
  const std::string path = optind < argc ? argv[optind] : "-";
  const bool standard = path == "-";
  const std::string name = standard ? "standard input" : path;
  std::FILE* in = standard ? stdin : std::fopen(path.c_str(), "rb");
  std::vector<std::uint8_t> code;
  if (in == nullptr || !triplet::tools::read_all(in, code)) {
    std::fprintf(stderr, "triplet-dump: %s: %s\n", name.c_str(), std::strerror(errno));
    return 2;
  }
  if (!standard) std::fclose(in);
  std::string out;
  const auto write_out = [](std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
  };
  const std::optional<std::string> problem = triplet::dump::read_code(code, source, out, write_out);
  write_out(out);
  if (std::fflush(stdout) != 0) return 2;
  if (!problem) return 0;
  std::fprintf(stderr, "triplet-dump: %s: %s\n", name.c_str(), problem->c_str());
  return 1;
}
