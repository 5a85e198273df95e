// triplet-lint [OPTIONS] [SOURCE...]: says what the translator will silently
// do with each source, one finding a line as compilers write them, or lists
// every line with its record.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "findings.h"
#include "tool_io.h"

namespace {

constexpr const char* USAGE =
    "Usage: triplet-lint [OPTIONS] [SOURCE...]\n"
    "Say what triplet will silently do with each source: one finding a line,\n"
    "FILE:LINE:COLUMN: warning: MESSAGE [NAME]. With no SOURCE, or when SOURCE\n"
    "is -, read standard input.\n"
    "\n"
    "      --no-warn=NAME   leave out the findings called NAME (any number of times)\n"
    "      --listing        list every line with its code file offset and record\n"
    "      --format=FORMAT  gcc (the default) or sarif (SARIF 2.1.0)\n"
    "      --help           show this help and end\n"
    "      --version        show the version and end\n"
    "\n"
    "Exit status: 0 with no findings, 1 with findings, 2 when a file cannot be\n"
    "read or the options are wrong.\n";

int usage_error(const std::string& why) { return triplet::tools::usage_error("triplet-lint", why); }

nlohmann::json sarif_rules() {
  nlohmann::json rules = nlohmann::json::array();
  for (const triplet::lint::Check& check : triplet::lint::checks()) {
    rules.push_back({{"id", check.name}, {"shortDescription", {{"text", check.summary}}}});
  }
  return rules;
}

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string, std::less<>> silenced;
  bool listing = false;
  bool sarif = false;
  const option options[] = {{"no-warn", required_argument, nullptr, 'n'},
                            {"listing", no_argument, nullptr, 'l'},
                            {"format", required_argument, nullptr, 'f'},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'v'},
                            {nullptr, 0, nullptr, 0}};
  opterr = 0;  // the messages below name the program as its users call it
  for (int option; (option = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    switch (option) {
      case 'n': {
        const std::string name = optarg;
        bool known = false;
        for (const triplet::lint::Check& check : triplet::lint::checks()) known = known || check.name == name;
        if (!known) return usage_error("no finding is called '" + name + "'");
        silenced.insert(name);
        break;
      }
      case 'l': listing = true; break;
      case 'f':
        if (std::strcmp(optarg, "sarif") != 0 && std::strcmp(optarg, "gcc") != 0) {
          return usage_error(std::string("no format is called '") + optarg + "'");
        }
        sarif = std::strcmp(optarg, "sarif") == 0;
        break;
      case 'h': std::fputs(USAGE, stdout); return 0;
      case 'v': std::puts("triplet-lint (triplet) " TRIPLET_VERSION); return 0;
      default: return usage_error(std::string("unrecognized option '") + argv[optind - 1] + "'");
    }
  }
  std::vector<std::string> paths(argv + optind, argv + argc);
  if (paths.empty()) paths.emplace_back("-");

  bool any_finding = false;
  bool unreadable = false;
  nlohmann::json results = nlohmann::json::array();
  std::string out;
  for (const std::string& path : paths) {
    const bool standard = path == "-";
    const std::string name = standard ? "<stdin>" : path;
    std::FILE* in = standard ? stdin : std::fopen(path.c_str(), "rb");
    std::vector<std::uint8_t> source;
    if (in == nullptr || !triplet::tools::read_all(in, source)) {
      std::fprintf(stderr, "triplet-lint: %s: %s\n", standard ? "standard input" : path.c_str(), std::strerror(errno));
      unreadable = true;
      if (in != nullptr && !standard) std::fclose(in);
      continue;
    }
    if (!standard) std::fclose(in);
    const auto found = [&](const triplet::lint::Finding& finding) {
      if (silenced.count(finding.name) != 0) return;
      any_finding = true;
      if (sarif) {
        results.push_back({{"ruleId", finding.name},
                           {"level", "warning"},
                           {"message", {{"text", finding.message}}},
                           {"locations",
                            {{{"physicalLocation",
                               {{"artifactLocation", {{"uri", name}}},
                                {"region", {{"startLine", finding.line}, {"startColumn", finding.column}}}}}}}}});
        return;
      }
      if (listing) return;
      out += name + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) + ": warning: " +
             finding.message + " [" + std::string(finding.name) + "]\n";
    };
    const auto listed = [&](const triplet::lint::Listed& line) {
      char number[32];
      std::snprintf(number, sizeof number, "%6zu  %08zx  ", line.line, line.code_offset);
      out += number;
      if (line.header) {
        out += "header    ";
      } else {
        for (const std::uint8_t byte : line.record) {
          triplet::tools::append_hex(byte, out);
          out.push_back(' ');
        }
        out.push_back(' ');
      }
      out.append(line.text.begin(), line.text.end());
      out.push_back('\n');
      if (out.size() >= (1U << 20)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    };
    if (listing && !sarif) {
      triplet::lint::lint(source, found, listed);
    } else {
      triplet::lint::lint(source, found);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
  if (sarif) {
    const nlohmann::json log = {
        {"version", "2.1.0"},
        {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
        {"runs",
         {{{"tool", {{"driver", {{"name", "triplet-lint"}, {"version", TRIPLET_VERSION}, {"rules", sarif_rules()}}}}},
           {"results", results}}}}};
    const std::string text = log.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  if (std::fflush(stdout) != 0 || unreadable) return 2;
  return any_finding ? 1 : 0;
}
