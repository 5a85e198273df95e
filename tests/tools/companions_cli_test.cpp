// Runs the companions as a user would: triplet-dump and triplet-lint on real
// files, pipes, terminals and limits, their options, exit statuses and
// messages, and each output's failed write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_run.h"

namespace {

using namespace cli_run;

// The companions' runs, in a scratch folder of their own as triplet's are.
class CompanionCliTest : public CliTest {};

// A companion run with `arguments` (and `input` on standard input, when
// given), what it should end with and print.
struct ToolCase {
  std::vector<std::string> arguments;
  std::optional<std::string> input;
  int status;
  std::string out;
  std::string err;  // the start of standard error; empty: nothing on it
};

void expect_runs(const char* program, const std::vector<ToolCase>& cases) {
  for (const ToolCase& c : cases) {
    const Outcome outcome = run({.arguments = c.arguments, .program = program, .input = c.input});
    const std::string what = c.arguments.empty() ? "(no arguments)" : c.arguments.front();
    EXPECT_EQ(outcome.status, c.status) << what;
    EXPECT_EQ(outcome.out, c.out) << what;
    if (c.err.empty()) {
      EXPECT_EQ(outcome.err, "") << what;
    } else {
      EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err) << what;
    }
  }
}

// triplet-dump, as a user runs it: the listing, a source, and each way of
// failing, with its status and message.
TEST_F(CompanionCliTest, TheDumpOfCodeFiles) {
  spit(dir / "demo.code", DEMO_CODE);
  const std::string demo = at("demo.code");
  const std::vector<ToolCase> cases{
      {{demo},
       {},
       0,
       "header: demo 1\n"
       "record 1 at byte 8: 02 06 08  add; first plain 5, second marked 7 (the simplest of 3 readings)\n"
       "record 2 at byte 11: 02 00 08  add; first plain 255, second empty, 7 carried (the simplest of 6 readings)\n",
       ""},
      {{"--source", demo}, {}, 0, "demo 1\r\nadd 5 #7\r\nadd 255\r\n", ""},
      {{"-s", "-"}, DEMO_CODE, 0, "demo 1\r\nadd 5 #7\r\nadd 255\r\n", ""},
      {{"-s"}, std::string("hd\r\n\x65\x01\x01", 7), 1, "hd\r\n",
       "triplet-dump: standard input: record 1 at byte 4: no line gives its operation code 100"},
      {{}, std::string("hd\r\n\x02\x06", 6), 1, "header: hd\n",
       "triplet-dump: standard input: record 1 at byte 4 is cut after 2 of its 3 bytes"},
      // The listing streams: what it has of the header is written before the failure is known.
      {{}, std::string("no line end"), 1, "header: no line end\n",
       "triplet-dump: standard input: the header line is not followed by CR LF"},
      {{""}, DEMO_CODE.substr(0, 11), 0, "header: demo 1\nrecord 1 at byte 8: 02 06 08  add; first plain 5, second marked 7 (the simplest of 3 readings)\n", ""},
      // A header no run can copy is said in the listing too; the header's bytes are escaped.
      {{}, "h\\" + std::string(300, 'x') + "\r\n", 1,
       "header: h\\\\" + std::string(300, 'x') + "\nnote: no source gives this header line: it is 302 bytes long, and a run copies at most 255\n",
       "triplet-dump: standard input: no source gives this header line: it is 302 bytes long"},
      {{}, std::string("a\nb\x1a\r\n"), 1,
       "header: a\\x0ab\\x1a\nnote: no source gives this header line: it holds Ctrl-Z\n",
       "triplet-dump: standard input: no source gives this header line: it holds Ctrl-Z"},
      {{"-s"}, std::string("a\x1a\r\n"), 1, "", "triplet-dump: standard input: no source gives this header line: it holds Ctrl-Z"},
      {{at("missing.code")}, {}, 2, "", "triplet-dump: " + at("missing.code") + ": No such file or directory"},
      {{"--bogus"}, {}, 2, "", "triplet-dump: unrecognized option '--bogus'\nTry 'triplet-dump --help'"},
      {{demo, demo}, {}, 2, "", "triplet-dump: one code file at a time"},
      {{"--version"}, {}, 0, "triplet-dump (triplet) " + header_version() + "\n", ""},
  };
  expect_runs(DUMP_BINARY, cases);
  const Outcome help = run({.arguments = {"--help"}, .program = DUMP_BINARY});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 38), "Usage: triplet-dump [OPTIONS] [CODE]\nR");
  EXPECT_EQ(run({.arguments = {"-h"}, .program = DUMP_BINARY}).out, help.out);
}

// A lost source recovered: the dump's source, translated, gives the code file back.
TEST_F(CompanionCliTest, ASourceRecoveredFromEachExampleGivesItsCodeFile) {
  for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() != ".code") continue;
    const Outcome recovered = run({.arguments = {"--source", entry.path().string()}, .program = DUMP_BINARY});
    ASSERT_EQ(recovered.status, 0) << entry.path();
    const Outcome again = run({.arguments = {}, .input = recovered.out});
    EXPECT_EQ(again.out, slurp(entry.path())) << entry.path();
  }
}

#ifdef LINT_BINARY
// triplet-lint, as a user runs it: findings in the form editors read, the
// exit statuses, the names that silence a finding, a listing, and SARIF.
TEST_F(CompanionCliTest, TheLintOfSources) {
  spit(dir / "typo.src", "head\r\nADD 5 300\r\n");
  spit(dir / "clean.src", DEMO);
  const std::string typo = at("typo.src");
  const std::vector<ToolCase> cases{
      {{typo},
       {},
       1,
       typo + ":2:1: warning: 'ADD' is no mnemonic: the operation code carries over from the line before; did you "
              "mean 'add'? [unknown-mnemonic]\n" +
           typo + ":2:7: warning: '300' is worth 300, taken modulo 256: the value is 44 [operand-overflow]\n",
       ""},
      {{"--no-warn=unknown-mnemonic", "--no-warn=operand-overflow", typo}, {}, 0, "", ""},
      // A value as the next argument, as getopt_long takes it; "--" ends the options.
      {{"--no-warn", "unknown-mnemonic", "--no-warn", "operand-overflow", "--", typo}, {}, 0, "", ""},
      {{"--format", "gcc", "--no-warn", "unknown-mnemonic", typo}, {}, 1,
       typo + ":2:7: warning: '300' is worth 300, taken modulo 256: the value is 44 [operand-overflow]\n", ""},
      {{at("clean.src"), "-"}, std::string("h\nx\n"), 1,
       "<stdin>:1:2: warning: no line ends with CR: the whole file is one header line and gives no records; convert "
       "it with sed 's/\\r*$/\\r/' or unix2dos [lf-line-ends]\n",
       ""},
      // An empty name is standard input, as to triplet.
      {{""}, std::string("h\r\nADD\r\n"), 1,
       "<stdin>:2:1: warning: 'ADD' is no mnemonic: the operation code carries over from the line before; did you "
       "mean 'add'? [unknown-mnemonic]\n",
       ""},
      {{"--listing", at("clean.src")}, {}, 0,
       "     1  00000000  header    demo 1\n     2  00000008  02 06 08  add 5 #7\n     3  0000000b  02 00 08  sub #255\n",
       ""},
      {{at("missing.src")}, {}, 2, "", "triplet-lint: " + at("missing.src") + ": No such file or directory"},
      {{"--no-warn=tabs"}, {}, 2, "",
       "triplet-lint: no finding is called 'tabs'; they are lf-line-ends, lone-lf, unknown-mnemonic, empty-line, "
       "non-digit, operand-overflow, double-mark, lone-mark, empty-field, tab, fourth-field, long-line, "
       "after-end-mark, code-overflow\n"},
      {{"--format=xml"}, {}, 2, "", "triplet-lint: no format is called 'xml'"},
      {{"--version"}, {}, 0, "triplet-lint (triplet) " + header_version() + "\n", ""},
  };
  expect_runs(LINT_BINARY, cases);
  // The help, by either name, lists every finding that --no-warn takes, with what it says.
  const Outcome help = run({.arguments = {"--help"}, .program = LINT_BINARY});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(run({.arguments = {"-h"}, .program = LINT_BINARY}).out, help.out);
  EXPECT_NE(help.out.find("\n  lone-mark         a mark with a space behind it"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n  code-overflow     carrying"), std::string::npos) << help.out;
}

// SARIF as code-scanning systems read it: a valid document, written result by
// result, with names as URI references and standard input as no file.
TEST_F(CompanionCliTest, SarifThatCodeScanningReadsRight) {
  spit(dir / "a b#c%d.src", "head\r\nADD 5 300\r\n");
  const std::string odd = at("a b#c%d.src");
  const Outcome sarif = run({.arguments = {"--format=sarif", odd, "-", at("missing.src")},
                             .program = LINT_BINARY, .input = std::string("h\r\nsin\t1\r\n")});
  EXPECT_EQ(sarif.status, 2);  // a file that cannot be read
  const nlohmann::json log = nlohmann::json::parse(sarif.out);
  EXPECT_EQ(log["version"], "2.1.0");
  const nlohmann::json& the_run = log["runs"][0];
  EXPECT_EQ(the_run["tool"]["driver"]["name"], "triplet-lint");
  EXPECT_EQ(the_run["columnKind"], "unicodeCodePoints");
  const nlohmann::json& results = the_run["results"];
  ASSERT_EQ(results.size(), 4U);
  EXPECT_EQ(results[0]["ruleId"], "unknown-mnemonic");
  const nlohmann::json& first = results[0]["locations"][0]["physicalLocation"];
  std::string uri = "file://" + dir.string() + "/a%20b%23c%25d.src";
  EXPECT_EQ(first["artifactLocation"]["uri"], uri);
  EXPECT_EQ(first["region"]["startLine"], 2);
  const nlohmann::json& from_input = results[2]["locations"][0]["physicalLocation"]["artifactLocation"];
  EXPECT_FALSE(from_input.contains("uri"));
  EXPECT_EQ(from_input["description"]["text"], "standard input");
  const nlohmann::json& invocation = the_run["invocations"][0];
  EXPECT_EQ(invocation["executionSuccessful"], false);
  EXPECT_NE(invocation["toolExecutionNotifications"][0]["message"]["text"].get<std::string>().find("missing.src"),
            std::string::npos);
  // A relative name stays relative; columns count characters, not bytes.
  spit(dir / "utf8.src", "h\r\n\xc3\xa9\xc3\xa9 300\r\n");
  const Outcome relative = run({.arguments = {"--format", "sarif", "--no-warn", "unknown-mnemonic", "utf8.src"},
                                .program = LINT_BINARY, .working_directory = dir});
  const nlohmann::json overflow = nlohmann::json::parse(relative.out)["runs"][0]["results"][0]["locations"][0]["physicalLocation"];
  EXPECT_EQ(overflow["artifactLocation"]["uri"], "utf8.src");
  EXPECT_EQ(overflow["region"]["startColumn"], 4);
  // Any name keeps its location; a byte that starts no UTF-8 character is a
  // column of its own, and one within a character stands in its column.
  spit(dir / "\n", "h\r\nadd \x82\x82x \xc3\xa9\r\n");
  const Outcome odd_bytes = run({.arguments = {"--format=sarif", "\n"}, .program = LINT_BINARY, .working_directory = dir});
  std::vector<std::pair<std::string, int>> columns;
  const nlohmann::json odd_log = nlohmann::json::parse(odd_bytes.out);
  for (const nlohmann::json& result : odd_log["runs"][0]["results"]) {
    const nlohmann::json& location = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], "%0A");
    columns.emplace_back(result["ruleId"], location["region"]["startColumn"]);
  }
  // One finding for each field that is no numeral, at its first byte that is no digit.
  EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{{"non-digit", 5}, {"non-digit", 9}}));
  // Lines as the editor counts them, CR, LF and CR LF each ending one; and
  // columns from that line's start.
  spit(dir / "lf.src", "h\r\nx\n\xc3\xa9\xc3\xa9 300\r\n");
  const Outcome editor = run({.arguments = {"--format=sarif", "--no-warn=unknown-mnemonic", "lf.src"},
                              .program = LINT_BINARY, .working_directory = dir});
  const nlohmann::json editor_results = nlohmann::json::parse(editor.out)["runs"][0]["results"];
  ASSERT_EQ(editor_results.size(), 2U) << editor.out;
  EXPECT_EQ(editor_results[0]["ruleId"], "lone-lf");
  EXPECT_EQ(editor_results[0]["locations"][0]["physicalLocation"]["region"]["startLine"], 2);
  EXPECT_EQ(editor_results[0]["locations"][0]["physicalLocation"]["region"]["startColumn"], 2);
  EXPECT_EQ(editor_results[1]["ruleId"], "operand-overflow");
  EXPECT_EQ(editor_results[1]["locations"][0]["physicalLocation"]["region"]["startLine"], 3);
  EXPECT_EQ(editor_results[1]["locations"][0]["physicalLocation"]["region"]["startColumn"], 4);
}

// What the command line gets wrong is said of the option as it was written.
TEST_F(CompanionCliTest, OptionErrorsNameTheOptionAsWritten) {
  const std::vector<ToolCase> lint_cases{
      {{"-abc"}, {}, 2, "", "triplet-lint: unrecognized option '-abc'\nTry 'triplet-lint --help'"},
      {{"--format", "x.src"}, {}, 2, "", "triplet-lint: no format is called 'x.src'"},
      {{"x.src", "--format"}, {}, 2, "", "triplet-lint: option '--format' needs a value (--format=VALUE or --format VALUE)"},
      {{"--listing=yes"}, {}, 2, "", "triplet-lint: option '--listing' takes no value"},
      {{"--listing", "--format=sarif"}, {}, 2, "", "triplet-lint: --listing lists in its own form: not with --format=sarif"},
  };
  expect_runs(LINT_BINARY, lint_cases);
  expect_runs(DUMP_BINARY, {{{"-sx"}, {}, 2, "", "triplet-dump: unrecognized option '-sx'"}});
}

// Nothing in a source forges a row: the listing escapes what is not
// printable, a backslash included, and a file name keeps one finding a row.
TEST_F(CompanionCliTest, NothingInASourceForgesARow) {
  const Outcome listing = run({.arguments = {"--listing"}, .program = LINT_BINARY,
                               .input = std::string("h\r\nadd 1\n     9  00000000  forged\\x\r\n")});
  EXPECT_EQ(listing.out,
            "     1  00000000  header    h\n"
            "     2  00000003  02 e5 01  add 1\\x0a     9  00000000  forged\\\\x\n");
  const std::string name = at("two\nlines.src");
  spit(name, "h\r\nADD\r\n");
  const Outcome findings = run({.arguments = {name}, .program = LINT_BINARY});
  EXPECT_EQ(std::count(findings.out.begin(), findings.out.end(), '\n'), 1) << findings.out;
  EXPECT_NE(findings.out.find("two\\x0alines.src:2:1: warning:"), std::string::npos) << findings.out;
}

// A failed write is never success: every output of both tools, to a full
// disk, a closed standard output and a pipe whose reader has gone while
// SIGPIPE is ignored, ends with 2 and says why.
TEST_F(CompanionCliTest, AFailedWriteIsNeverSuccess) {
  // Some hundred kilobytes of every output: writes are made before the end too.
  std::string big_source = "h\r\n";
  for (int line = 0; line < 2000; ++line) big_source += "ADD 1 2\r\n";
  spit(dir / "big.src", big_source);
  ASSERT_EQ(run({.arguments = {at("big.src"), at("big.code")}}).status, 0);
  const std::vector<std::pair<const char*, std::vector<std::string>>> commands{
      {LINT_BINARY, {at("big.src")}},
      {LINT_BINARY, {"--format=sarif", at("big.src")}},
      {LINT_BINARY, {"--listing", at("big.src")}},
      {LINT_BINARY, {"--help"}},
      {LINT_BINARY, {"--version"}},
      {DUMP_BINARY, {at("big.code")}},
      {DUMP_BINARY, {"--source", at("big.code")}},
      {DUMP_BINARY, {"--help"}},
  };
  for (const auto& [program, arguments] : commands) {
    const std::string what = std::string(program) + " " + arguments[0];
    const std::string name = fs::path(program).filename().string();
    const Outcome full = run({.arguments = arguments, .program = program, .output_file = fs::path("/dev/full")});
    EXPECT_EQ(full.status, 2) << what;
    EXPECT_EQ(full.err, name + ": standard output: No space left on device\n") << what;
    const Outcome closed = run({.arguments = arguments, .program = program, .close_output = true});
    EXPECT_EQ(closed.status, 2) << what;
    EXPECT_EQ(closed.err, name + ": standard output: Bad file descriptor\n") << what;
    int in_write = -1, out_read = -1, err_read = -1;
    const pid_t child = start({.arguments = arguments, .program = program, .ignored_signals = {SIGPIPE},
                               .output_reader_gone = true},
                              in_write, out_read, err_read);
    ::close(in_write);
    EXPECT_EQ(wait_within(child, 20), std::optional<int>(2)) << what;
    EXPECT_EQ(drain(err_read), name + ": standard output: Broken pipe\n") << what;
  }
}

// Each kind of finding, where it stands: line, column and name, as the
// program prints them, and the status that says whether there were any.
TEST_F(CompanionCliTest, EachFindingWhereItStands) {
  using Place = std::tuple<std::size_t, std::size_t, std::string>;
  struct Case {
    std::string source;
    std::vector<Place> found;
  };
  const std::vector<Case> cases{
      {"h\r\nadd 5 #7\r\ngoto\r\n", {}},
      {"h\nadd 5\n", {{1, 2, "lf-line-ends"}}},
      // The LF is a byte of the operand, named once, and not a non-digit too.
      {"h\r\nadd 5\n6\r\n", {{2, 6, "lone-lf"}}},
      // Lines as editors count them: after a lone LF, every finding one line on.
      {"h\r\nx\nadd 300\r\nsub 300\r\n\n\r\n",
       {{2, 1, "unknown-mnemonic"}, {2, 2, "lone-lf"}, {3, 5, "operand-overflow"}, {4, 5, "operand-overflow"},
        {5, 1, "lone-lf"}, {5, 1, "unknown-mnemonic"}}},
      // A lone CR, a CR LF, then an LF that ends the editor's line only.
      {"h\r\r\n\nadd 1a\r\n", {{2, 1, "empty-line"}, {3, 1, "lone-lf"}, {3, 1, "unknown-mnemonic"}, {4, 6, "non-digit"}}},
      {"h\r\nADD 1\r\nad 1\r\nmove 1\r\nzzz 1\r\n",
       {{2, 1, "unknown-mnemonic"}, {3, 1, "unknown-mnemonic"}, {4, 1, "unknown-mnemonic"}, {5, 1, "unknown-mnemonic"}}},
      {"h\r\n\r\n", {{2, 1, "empty-line"}}},
      {"h\r\nadd 1a #x\r\n", {{2, 6, "non-digit"}, {2, 9, "non-digit"}}},
      {"h\r\n sin 3\r\n", {{2, 1, "empty-field"}, {2, 2, "non-digit"}}},  // once for the field, with its value
      {"h\r\nadd 300 #1000\r\n", {{2, 5, "operand-overflow"}, {2, 10, "operand-overflow"}}},
      // 'sub' is worth 7440: its one finding says so.
      {"h\r\nadd sub 1\r\n", {{2, 5, "non-digit"}}},
      {"h\r\nadd ##5\r\n", {{2, 6, "double-mark"}}},
      // A mark that a space parts from its numeral, as first and as second operand; a mark at the end is none.
      {"h\r\nadd # 7\r\nadd 1 # 7\r\nadd #\r\n", {{2, 5, "lone-mark"}, {3, 7, "lone-mark"}, {3, 9, "fourth-field"}}},
      {"h\r\nadd  5\r\n 5 1\r\n", {{2, 5, "empty-field"}, {3, 1, "empty-field"}}},
      {"h\r\nadd\t1\r\n", {{2, 1, "unknown-mnemonic"}, {2, 4, "tab"}}},
      {"h\r\nadd 1 2 3\r\n", {{2, 9, "fourth-field"}}},
      {std::string(256, 'h') + "\r\n", {{1, 256, "long-line"}}},
      {"h\r\nadd 1\x1a" "more\r\n", {{2, 6, "after-end-mark"}}},
      // Ctrl-Z first on a line, and a CR behind a Ctrl-Z: the library's line rules, no copy of them.
      {"h\r\n\x1a" "add 3 4\r\n", {{2, 1, "after-end-mark"}}},
      {"h\r\x1ajunk", {{2, 1, "after-end-mark"}}},
      {"h\r\nadd\r\n\x1a\r\n", {{3, 1, "after-end-mark"}}},
      {"h\nadd 1 2\n\x1a\r\n", {{1, 2, "lf-line-ends"}, {3, 1, "after-end-mark"}}},
      // A Unix file whose first line is longer than a run keeps of it.
      {std::string(300, '#') + "\nadd 1 2\n", {{1, 256, "long-line"}, {1, 301, "lf-line-ends"}}},
  };
  const std::regex finding(R"(^[^:]*:(\d+):(\d+): warning: .* \[([a-z-]+)\]$)");
  for (const Case& c : cases) {
    spit(dir / "case.src", c.source);
    const Outcome outcome = run({.arguments = {at("case.src")}, .program = LINT_BINARY});
    EXPECT_EQ(outcome.status, c.found.empty() ? 0 : 1) << c.source;
    std::vector<Place> found;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch parts;
      ASSERT_TRUE(std::regex_match(line, parts, finding)) << line;
      found.emplace_back(std::stoul(parts[1]), std::stoul(parts[2]), parts[3]);
    }
    EXPECT_EQ(found, c.found) << c.source;
  }
  // Leaving a kind out leaves out that kind and nothing else: without
  // lf-line-ends, each lone LF is said.
  spit(dir / "case.src", "h\nadd 5\n");
  const Outcome silenced = run({.arguments = {"--no-warn=lf-line-ends", at("case.src")}, .program = LINT_BINARY});
  EXPECT_EQ(silenced.out, at("case.src") +
                              ":1:2: warning: an LF with no CR before it is data of the line, not its end: a byte of "
                              "the header line, copied as it is [lone-lf]\n" +
                              at("case.src") +
                              ":2:6: warning: an LF with no CR before it is data of the line, not its end: a byte of "
                              "the header line, copied as it is; the translator reads this as the header line [lone-lf]\n");
  spit(dir / "case.src", std::string(300, '#') + "\nadd 1 2\n");
  const Outcome long_first = run({.arguments = {"--no-warn=long-line", at("case.src")}, .program = LINT_BINARY});
  EXPECT_EQ(long_first.status, 1);
  EXPECT_EQ(long_first.out.substr(0, at("case.src").size() + 29), at("case.src") + ":1:301: warning: no line ends") << long_first.out;
}

// The companions at the system's edges, met as triplet meets them.

// `program` with `arguments`, reading what is typed at a terminal: its
// status (none if it is still running after 10 s) and its output.
std::pair<std::optional<int>, std::string> run_typed(const char* program, const std::vector<std::string>& arguments,
                                                     const std::string& typed) {
  const std::optional<Terminal> opened = open_terminal();
  if (!opened) {
    ADD_FAILURE() << NO_TERMINALS;
    return {};
  }
  const Terminal& terminal = *opened;
  int in_write = -1, out_read = -1, err_read = -1;
  const pid_t child =
      start({.arguments = arguments, .input_device = terminal.path, .program = program}, in_write, out_read, err_read);
  ::close(in_write);
  EXPECT_EQ(::write(terminal.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string out;
  std::thread reading([&] { out = drain(out_read); });
  const std::optional<int> status = wait_within(child, 10);
  reading.join();
  EXPECT_EQ(drain(err_read), "");
  ::close(terminal.master);
  return {status, out};
}

// Typed at a terminal, a source is the one triplet translates: Enter ends a
// line and the first Ctrl-D that brings nothing ends the text, within a line
// too. The listing's records are the code file's, and nothing is found.
TEST_F(CompanionCliTest, TheLintReadsATerminalAsTripletDoes) {
  if (!terminals_here()) GTEST_SKIP() << NO_TERMINALS;
  for (const std::string& typed : {std::string("demo\nadd 1 2\nsub #3\n\x04"), std::string("head\nsub #255\x04\x04" "x\n")}) {
    const auto [translated, code] = run_typed(TRIPLET_BINARY, {}, typed);
    ASSERT_EQ(translated, std::optional<int>(0));
    const auto [linted, findings] = run_typed(LINT_BINARY, {}, typed);
    EXPECT_EQ(linted, std::optional<int>(0)) << findings;
    EXPECT_EQ(findings, "");
    const auto [listed, listing] = run_typed(LINT_BINARY, {"--listing"}, typed);
    EXPECT_EQ(listed, std::optional<int>(0));
    // The header row, then a record row for each record of the code file.
    std::istringstream rows(listing);
    std::string row;
    ASSERT_TRUE(std::getline(rows, row));
    const std::size_t header_end = code.find("\r\n");
    EXPECT_EQ(row.substr(18, 10), "header    ");
    EXPECT_EQ(row.substr(28), code.substr(0, header_end));
    std::string records;
    while (std::getline(rows, row)) {
      for (std::size_t byte = 0; byte < 3; ++byte) {
        records.push_back(static_cast<char>(std::stoi(row.substr(18 + 3 * byte, 2), nullptr, 16)));
      }
    }
    EXPECT_EQ(records, code.substr(header_end + 2)) << listing;
  }
}

// A code file typed at a terminal is read as triplet reads one: Enter is CR
// LF, and the first Ctrl-D that brings nothing ends it.
TEST_F(CompanionCliTest, TheDumpReadsATerminalAsTripletDoes) {
  if (!terminals_here()) GTEST_SKIP() << NO_TERMINALS;
  const auto [header_only, source] = run_typed(DUMP_BINARY, {"--source"}, "demo 1\n\x04");
  EXPECT_EQ(header_only, std::optional<int>(0));
  EXPECT_EQ(source, "demo 1\r\n");
  const auto [with_record, listing] = run_typed(DUMP_BINARY, {"--source"}, "demo 1\n\x02\x06\x07\x04\x04" "x\n");
  EXPECT_EQ(with_record, std::optional<int>(0));
  EXPECT_EQ(listing, "demo 1\r\nadd 5 #6\r\n");
}

// A failed write ends a companion at once, on an input that never ends:
// status 2 and one message, as triplet ends with 101.
TEST_F(CompanionCliTest, ACompanionStopsAtItsFirstFailedWriteWhateverItsInput) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    bool to_full_disk;  // or to a pipe whose reader has gone, SIGPIPE ignored
    std::string err;
  };
  const std::vector<Case> cases{
      {LINT_BINARY, {}, true, "triplet-lint: standard output: No space left on device\n"},
      {LINT_BINARY, {"--listing"}, false, "triplet-lint: standard output: Broken pipe\n"},
      {DUMP_BINARY, {"/dev/zero"}, true, "triplet-dump: standard output: No space left on device\n"},
      {DUMP_BINARY, {}, false, "triplet-dump: standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    int in_write = -1, out_read = -1, err_read = -1;
    Launch launch{.arguments = c.arguments, .program = c.program, .ignored_signals = {SIGPIPE}};
    if (c.to_full_disk) launch.output_file = fs::path("/dev/full");
    const pid_t child = start(launch, in_write, out_read, err_read);
    if (!c.to_full_disk) ::close(out_read);
    // Without end: lines with a finding each, or a code file's records, until the reader has gone.
    std::thread endless([in_write, dump = c.program == std::string(DUMP_BINARY)] {
      const std::string start = dump ? std::string("hd\r\n") : std::string("hd\r\n");
      std::string piece;
      for (int line = 0; line < 1000; ++line) piece += dump ? std::string("\x22\x02\x03", 3) : std::string("ADD 1 2\r\n");
      if (::write(in_write, start.data(), start.size()) < 0) return;
      while (::write(in_write, piece.data(), piece.size()) > 0) {
      }
    });
    EXPECT_EQ(wait_within(child, 10), std::optional<int>(2)) << c.program << " " << c.err;
    ::close(in_write);
    endless.join();
    EXPECT_EQ(drain(err_read), c.err);
    if (c.to_full_disk) ::close(out_read);
  }
}

// A non-blocking standard input, whose bytes come late, and a non-blocking
// standard output, whose reader is slow, are waited for.
TEST_F(CompanionCliTest, CompanionsWaitOnNonBlockingStandardStreams) {
  spit(dir / "big.src", "hd\r\n" + std::string(20000, '\n') + many_lines(20000).substr(4));
  spit(dir / "big.code", code_of_many_lines(20000));
  const std::vector<std::pair<const char*, std::vector<std::string>>> commands{
      {LINT_BINARY, {"--listing"}}, {LINT_BINARY, {}}, {DUMP_BINARY, {}}, {DUMP_BINARY, {"--source"}}};
  for (const auto& [program, arguments] : commands) {
    const bool dump = program == std::string(DUMP_BINARY);
    const fs::path input_file = dir / (dump ? "big.code" : "big.src");
    const std::string input = slurp(input_file);
    const Outcome blocking = run({.arguments = arguments, .program = program, .input_file = input_file});
    ASSERT_FALSE(blocking.out.empty());

    int in_write = -1, out_read = -1, err_read = -1;
    pid_t child = start({.arguments = arguments, .program = program, .nonblocking_input = true}, in_write, out_read,
                        err_read);
    std::thread late([&, in_write] {
      EXPECT_EQ(::write(in_write, input.data(), 10), 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(::write(in_write, input.data() + 10, input.size() - 10), static_cast<ssize_t>(input.size() - 10));
      ::close(in_write);
    });
    std::string out = drain(out_read);
    late.join();
    EXPECT_EQ(wait_within(child, 10), std::optional<int>(blocking.status)) << program;
    EXPECT_EQ(drain(err_read), "") << program;
    EXPECT_EQ(out, blocking.out) << program;

    child = start({.arguments = arguments, .program = program, .input_file = input_file, .nonblocking_output = true},
                  in_write, out_read, err_read);
    ::close(in_write);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pipe fills and stays full a while
    out = drain(out_read);
    EXPECT_EQ(wait_within(child, 10), std::optional<int>(blocking.status)) << program;
    EXPECT_EQ(drain(err_read), "") << program;
    EXPECT_EQ(out, blocking.out) << program;
  }
}

// A closed standard input stays closed: no file a companion opens takes its
// place, and reading it fails as reading a closed handle does.
TEST_F(CompanionCliTest, AClosedStandardInputIsNoOtherFile) {
  spit(dir / "a.src", DEMO);
  const Outcome lint = run({.arguments = {"--listing", at("a.src"), "-"}, .program = LINT_BINARY, .close_input = true});
  EXPECT_EQ(lint.status, 2);
  EXPECT_EQ(lint.err, "triplet-lint: standard input: Bad file descriptor\n");
  const std::string listed =
      "     1  00000000  header    demo 1\n     2  00000008  02 06 08  add 5 #7\n     3  0000000b  02 00 08  sub #255\n";
  EXPECT_EQ(lint.out.substr(0, listed.size()), listed);
  const Outcome dump = run({.arguments = {}, .program = DUMP_BINARY, .close_input = true});
  EXPECT_EQ(dump.status, 2);
  EXPECT_EQ(dump.err, "triplet-dump: standard input: Bad file descriptor\n");
}

// Under a small stack or a tight limit on memory, the companions complete
// as triplet does; where a limit leaves too little, they end with a status,
// never by a signal.
TEST_F(CompanionCliTest, TightLimitsEndTheCompanionsWithAStatusNeverASignal) {
  spit(dir / "demo.src", DEMO);
  spit(dir / "demo.code", DEMO_CODE);
  const std::vector<std::pair<const char*, std::vector<std::string>>> commands{
      {LINT_BINARY, {at("demo.src")}}, {LINT_BINARY, {"--format=sarif", at("demo.src")}},
      {LINT_BINARY, {"--listing", at("demo.src")}}, {DUMP_BINARY, {at("demo.code")}},
      {TRIPLET_BINARY, {at("demo.src")}}};
  for (const auto& [program, arguments] : commands) {
    const Outcome unlimited = run({.arguments = arguments, .program = program});
    for (const rlim_t kib : {rlim_t{128}, rlim_t{192}}) {
      const Outcome small = run({.arguments = arguments, .program = program, .stack_limit = kib * 1024});
      EXPECT_EQ(small.status, unlimited.status) << program << " " << arguments[0] << ", stack of " << kib << " KiB";
      EXPECT_EQ(small.out, unlimited.out) << program;
    }
#if defined(TRIPLET_EMULATOR) || defined(TRIPLET_SANITIZED)
    // The emulator's, or the sanitizer's, own address space is what a limit would bound.
#else
    for (const rlim_t kib : {rlim_t{1024}, rlim_t{2048}, rlim_t{2720}}) {
      const Outcome tight = run({.arguments = arguments, .program = program, .address_space_limit = kib * 1024});
      EXPECT_LT(tight.status, 1000) << program << " " << arguments[0] << ", " << kib << " KiB";
#ifdef TRIPLET_RELEASE_LINKAGE
      // Linked as a release is, with the C library alone beside it, a companion needs little more than triplet.
      if (kib == 2720) {
        EXPECT_EQ(tight.status, unlimited.status) << program << " " << arguments[0] << ": " << tight.err;
        EXPECT_EQ(tight.out, unlimited.out) << program;
      }
#endif
    }
#endif
  }
}
#endif

}  // namespace
