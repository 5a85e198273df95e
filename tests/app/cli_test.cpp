// Runs the built program as a user would: real files, pipes, devices and signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "triplet/triplet.h"

#include "support/report.h"

#ifdef LINT_BINARY
#include <nlohmann/json.hpp>
#endif

namespace {

// The version the header was built with, as --version shows it.
std::string header_version() {
  return std::to_string(TRIPLET_VERSION_MAJOR) + "." + std::to_string(TRIPLET_VERSION_MINOR) + "." +
         std::to_string(TRIPLET_VERSION_PATCH);
}

using triplet::app::CheckSite;
using triplet::testing::report;

namespace fs = std::filesystem;

const std::string DEMO = "demo 1\r\nadd 5 #7\r\nsub #255\r\n";
const std::string DEMO_CODE = std::string("demo 1\r\n\x02\x06\x08\x02\x00\x08", 14);


std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void spit(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string drain(int fd) {
  std::string all;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    all.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return all;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

struct Launch {
  std::vector<std::string> arguments{};
  std::optional<fs::path> input_device{};  // standard input opened from a device, such as a terminal
  int input_handle = -1;                   // standard input taken from this open handle
  const char* program = TRIPLET_BINARY;
  std::optional<std::string> input{};  // fed through a pipe; otherwise /dev/null or input_file
  std::optional<fs::path> input_file{};  // standard input redirected from a file
  std::optional<fs::path> output_file{}; // standard output redirected (appending) to a file
  std::vector<int> ignored_signals{};    // ignored when the program starts, as by nohup
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t stack_limit = RLIM_INFINITY;        // in bytes, as by ulimit -s (KiB)
  rlim_t address_space_limit = RLIM_INFINITY;  // ... and ulimit -v
  bool nonblocking_input = false;        // O_NONBLOCK on the pipes' shared file descriptions
  bool nonblocking_output = false;
  mode_t umask = 022;
  bool close_input = false;              // started with standard input closed (<&-)
  bool close_output = false;             // ... and standard output (>&-)
  bool output_reader_gone = false;       // standard output a pipe whose reader has closed before the start
  std::optional<fs::path> working_directory{};
};

// The words that start one of the built programs: the program itself, or,
// where the build is for another machine, the emulator that runs it first.
std::vector<std::string> command_for(const std::string& program) {
  std::vector<std::string> words;
#ifdef TRIPLET_EMULATOR
  std::istringstream emulator(TRIPLET_EMULATOR);
  for (std::string word; std::getline(emulator, word);) words.push_back(word);
  const bool built_here = program == TRIPLET_BINARY || program == DUMP_BINARY || program == READ_CODE_BINARY
#ifdef LINT_BINARY
                          || program == LINT_BINARY
#endif
      ;
  if (!built_here) words.clear();
#endif
  words.push_back(program);
  return words;
}

pid_t start(const Launch& launch, int& in_write, int& out_read, int& err_read) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  EXPECT_EQ(::pipe(in_pipe), 0);
  EXPECT_EQ(::pipe(out_pipe), 0);
  EXPECT_EQ(::pipe(err_pipe), 0);
  if (launch.nonblocking_input) ::fcntl(in_pipe[0], F_SETFL, O_NONBLOCK);
  if (launch.nonblocking_output) ::fcntl(out_pipe[1], F_SETFL, O_NONBLOCK);
  // Closed here, before the program can write a byte: however little it
  // writes, and however soon, its first write finds no reader.
  if (launch.output_reader_gone) ::close(out_pipe[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    for (const int signal : launch.ignored_signals) ::signal(signal, SIG_IGN);
    ::umask(launch.umask);
    const rlimit size{launch.file_size_limit, launch.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    if (launch.stack_limit != RLIM_INFINITY) {
      const rlimit stack{launch.stack_limit, launch.stack_limit};
      ::setrlimit(RLIMIT_STACK, &stack);
    }
    if (launch.input_device) {
      ::setsid();  // the terminal may then be this process's own
    } else {
      ::setpgid(0, 0);  // a group of its own, all of which a hang's kill ends
    }
    if (launch.input_handle >= 0) {
      ::dup2(launch.input_handle, 0);
    } else if (launch.input_device) {
      const int fd = ::open(launch.input_device->c_str(), O_RDWR);
      ::dup2(fd, 0);
    } else if (launch.input_file) {
      const int fd = ::open(launch.input_file->c_str(), O_RDONLY);
      ::dup2(fd, 0);
    } else {
      ::dup2(in_pipe[0], 0);
    }
    if (launch.output_file) {
      const int fd = ::open(launch.output_file->c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
      ::dup2(fd, 1);
    } else {
      ::dup2(out_pipe[1], 1);
    }
    ::dup2(err_pipe[1], 2);
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    if (launch.working_directory && ::chdir(launch.working_directory->c_str()) != 0) ::_exit(126);
    if (launch.close_input) ::close(0);
    if (launch.close_output) ::close(1);
    std::vector<std::string> words = command_for(launch.program);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (launch.address_space_limit != RLIM_INFINITY) {
      const rlimit room{launch.address_space_limit, launch.address_space_limit};
      ::setrlimit(RLIMIT_AS, &room);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (!launch.input_device) ::setpgid(child, child);  // as the child does, whichever comes first
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  in_write = in_pipe[1];
  out_read = launch.output_reader_gone ? -1 : out_pipe[0];
  err_read = err_pipe[0];
  return child;
}

int decoded(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status); }

int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return decoded(status);
}

// The status, or nothing when the program is still running after `seconds`:
// it is then killed with every process it started (a tracer's tracee too), so
// that a hang fails the test instead of stalling it.
std::optional<int> wait_within(pid_t child, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return decoded(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-child, SIGKILL);
  wait_for(child);
  return std::nullopt;
}

Outcome run(const Launch& launch) {
  int in_write = -1, out_read = -1, err_read = -1;
  const pid_t child = start(launch, in_write, out_read, err_read);
  if (launch.input) {
    const ssize_t wrote = ::write(in_write, launch.input->data(), launch.input->size());
    EXPECT_EQ(wrote, static_cast<ssize_t>(launch.input->size()));
  }
  ::close(in_write);
  Outcome outcome;
  std::thread errors([&] { outcome.err = drain(err_read); });
  outcome.out = drain(out_read);
  errors.join();
  outcome.status = wait_for(child);
  return outcome;
}

class CliTest : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not end the test with it
    char pattern[] = "/tmp/triplet-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(CliTest, NamedFilesAndStandardStreams) {
  spit(dir / "demo.src", DEMO);
  Outcome named = run({.arguments = {at("demo.src"), at("demo.code")}});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(slurp(dir / "demo.code"), DEMO_CODE);

  Outcome one = run({.arguments = {at("demo.src")}});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, DEMO_CODE);

  Outcome filter = run({.arguments = {}, .input = DEMO});
  EXPECT_EQ(filter.status, 0);
  EXPECT_EQ(filter.out, DEMO_CODE);
  EXPECT_EQ(filter.err, "");

  Outcome empty_name = run({.arguments = {"", at("piped.code"), "ignored", "-h"}, .input = DEMO});
  EXPECT_EQ(empty_name.status, 0);
  EXPECT_EQ(slurp(dir / "piped.code"), DEMO_CODE);

  Outcome from_file = run({.arguments = {}, .input_file = dir / "demo.src"});
  EXPECT_EQ(from_file.out, DEMO_CODE);
}

TEST_F(CliTest, NamesAreTakenAsHanded) {
  spit(dir / "with space.src", DEMO);
  EXPECT_EQ(run({.arguments = {at("with space.src"), at("\"quoted\".code")}}).status, 0);
  EXPECT_EQ(slurp(dir / "\"quoted\".code"), DEMO_CODE);
}

// A name goes to the system whole, whatever its length: only the system's
// own limits refuse one (ENAMETOOLONG, 3), and nothing is cut to another name.
TEST_F(CliTest, NamesOfAnyLengthAreUsedWhole) {
  // Paths of the lengths asked for, in folders of at most 200-byte names.
  const auto path_of = [&](std::size_t length) {
    fs::path path = dir;
    while (path.string().size() + 201 < length) path /= std::string(200, 'd');
    fs::create_directories(path);
    return (path / std::string(length - path.string().size() - 1, 'n')).string();
  };
  for (const std::size_t length : {80U, 200U, 4000U}) {
    const std::string source = path_of(length);
    const std::string code = source.substr(0, source.size() - 4) + "code";
    ASSERT_EQ(source.size(), length);
    spit(source, DEMO);
    const Outcome outcome = run({.arguments = {source, code}});
    EXPECT_EQ(outcome.status, 0) << length;
    EXPECT_EQ(outcome.out, "") << length;
    EXPECT_EQ(slurp(code), DEMO_CODE) << length;
  }
  spit(dir / "demo.src", DEMO);
  const std::string long_component = at(std::string(300, 'n'));
  const std::string long_path = path_of(4000) + "/" + std::string(200, 'x') + "/code";
  for (const std::string& name : {long_component, long_path}) {
    const Outcome refused = run({.arguments = {at("demo.src"), name}});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.out, report(3, CheckSite::create_code));
  }
  // Nor was some shorter name made of a long one.
  EXPECT_FALSE(fs::exists(at(std::string(255, 'n'))));
}

// A code file is created readable and writable as the umask allows: 0666 less the umask.
TEST_F(CliTest, ACodeFileHasTheModeTheUmaskAllows) {
  spit(dir / "demo.src", DEMO);
  for (const mode_t mask : {0000U, 0022U, 0077U, 0266U}) {
    const fs::path code = dir / ("mode-" + std::to_string(mask) + ".code");
    EXPECT_EQ(run({.arguments = {at("demo.src"), code.string()}, .umask = mask}).status, 0);
    struct stat status {};
    ASSERT_EQ(::stat(code.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
  }
}

TEST_F(CliTest, FailedOpensAndCreates) {
  spit(dir / "demo.src", DEMO);
  spit(dir / "old.code", "data that was there");
  Outcome missing = run({.arguments = {at("missing.src"), at("old.code")}});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, report(2, CheckSite::open_source));
  EXPECT_EQ(missing.err, "");
  EXPECT_EQ(slurp(dir / "old.code"), "");

  Outcome no_directory = run({.arguments = {at("demo.src"), at("nowhere/x.code")}});
  EXPECT_EQ(no_directory.status, 3);
  EXPECT_EQ(no_directory.out, report(3, CheckSite::create_code));
  EXPECT_EQ(slurp(dir / "demo.src"), DEMO);

  Outcome directory = run({.arguments = {dir.string(), at("dir.code")}});
  EXPECT_EQ(directory.status, 5);
  EXPECT_EQ(directory.out, report(5, CheckSite::open_source));
  EXPECT_EQ(slurp(dir / "dir.code"), "");

  Outcome full_device = run({.arguments = {at("demo.src"), "/dev/full"}});
  EXPECT_EQ(full_device.status, 101);
  EXPECT_EQ(full_device.out, report(101, CheckSite::write_header));

  // Standard output gets the code bytes first, then the report.
  Outcome piped = run({.arguments = {at("missing.src")}});
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.out, report(2, CheckSite::open_source));
}

TEST_F(CliTest, NeverEmptiesTheSourceThroughASecondName) {
  spit(dir / "a", DEMO);
  ASSERT_EQ(::link(at("a").c_str(), at("hard").c_str()), 0);
  std::vector<Launch> launches{
      {.arguments = {at("a"), at("a")}},
      {.arguments = {at("a"), at("hard")}},
      {.arguments = {at("a"), dir.string() + "/./a"}},
      {.arguments = {"", at("a")}, .input_file = dir / "a"},
  };
  for (const Launch& launch : launches) {
    Outcome outcome = run(launch);
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.out, report(5, CheckSite::create_code));
    EXPECT_EQ(slurp(dir / "a"), DEMO);
  }
  // triplet a >> a: the source keeps every byte, and the report goes to standard error.
  Outcome appended = run({.arguments = {at("a")}, .output_file = dir / "a"});
  EXPECT_EQ(appended.status, 5);
  EXPECT_EQ(appended.err, report(5, CheckSite::create_code));
  EXPECT_EQ(slurp(dir / "a"), DEMO);
}

bool is_root() { return ::geteuid() == 0; }

TEST_F(CliTest, FullDiskAtARecordAndAtTheClose) {
  if (!is_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
  // One page of 4096 bytes, 32 whole buffers: a code file of 4146 bytes fails
  // only with the last write at the close, one of 6003 bytes at a record.
  const auto source_of = [](int lines) {
    std::string source = "h\r\n";
    for (int line = 0; line < lines; ++line) source += "add 1 2\r\n";
    return source;
  };
  spit(dir / "close.src", source_of(1381));
  spit(dir / "record.src", source_of(2000));
  Outcome at_close = run({.arguments = {at("close.src"), (disk / "a.code").string()}});
  Outcome at_record = run({.arguments = {at("record.src"), (disk / "b.code").string()}});
  const std::string close_code = slurp(disk / "a.code");
  ::umount(disk.c_str());
  EXPECT_EQ(at_close.status, 101);
  EXPECT_EQ(at_close.out, report(101, CheckSite::close_code));
  EXPECT_EQ(close_code.size(), 4096U);
  EXPECT_EQ(at_record.status, 101);
  EXPECT_EQ(at_record.out, report(101, CheckSite::write_record));
}

// Waits until the process sleeps in a read: /proc shows it blocked.
void wait_until_blocked(pid_t child) {
  const std::string path = "/proc/" + std::to_string(child) + "/stat";
  for (int tries = 0; tries < 500; ++tries) {
    std::string stat = slurp(path);
    const auto close = stat.rfind(')');
    if (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'S') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the program never blocked";
}

// A burst of breaks: the first ends the run, and the stop's writes, which do
// not wait, are all made.
TEST_F(CliTest, ConsoleBreakWhileReadingAPipe) {
  for (const bool named_code : {true, false}) {
    int in_write = -1, out_read = -1, err_read = -1;
    Launch launch{.arguments = {""}};
    if (named_code) launch.arguments.push_back(at("break.code"));
    const pid_t child = start(launch, in_write, out_read, err_read);
    const std::string typed = "head\r\nadd 1 2\r\nsub #3\r\n";
    ASSERT_EQ(::write(in_write, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    wait_until_blocked(child);
    for (int burst = 0; burst < 5; ++burst) ::kill(child, SIGINT);
    EXPECT_EQ(wait_for(child), 255);
    ::close(in_write);
    const std::string out = drain(out_read);
    EXPECT_EQ(drain(err_read), "");
    const std::string kept = named_code ? slurp(dir / "break.code") : out;
    EXPECT_EQ(kept, std::string("head\r\n\x22\x02\x03\x02\x04\x03", 12));
    if (named_code) {
      EXPECT_EQ(out, "");
    }
  }
}

// A pseudo-terminal's other side, for a program to read typing from; none
// where the system has none to give (a container without /dev/pts), and
// the tests that need one are skipped there, saying why.
struct Terminal {
  int master = -1;
  fs::path path;
};

std::optional<Terminal> open_terminal() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return std::nullopt;
  const char* path = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  if (path == nullptr) {
    ::close(master);
    return std::nullopt;
  }
  return Terminal{master, path};
}

constexpr const char* NO_TERMINALS = "no pseudo-terminal can be opened here (is /dev/pts mounted?)";

bool terminals_here() {
  const std::optional<Terminal> terminal = open_terminal();
  if (terminal) ::close(terminal->master);
  return terminal.has_value();
}

TEST_F(CliTest, TerminalLinesEndWithEnterAndTheSourceWithCtrlD) {
  if (!terminals_here()) GTEST_SKIP() << NO_TERMINALS;
  // Typed as a user types: each line with Enter, then Ctrl-D at the start of
  // a line; or a last line ended by Ctrl-D twice, the second read bringing
  // nothing. The line typed after that is never read.
  struct Case {
    std::string typed;
    std::string code;
  };
  for (const Case& c : std::vector<Case>{{"head\nadd 1 2\n\x04", "head\r\n\x22\x02\x03"},
                                         {std::string("head\nsub #255\x04\x04", 15) + "x\n",
                                          std::string("head\r\n\x02\x00\x01", 9)}}) {
    const std::optional<Terminal> opened = open_terminal();
    ASSERT_TRUE(opened) << NO_TERMINALS;
    const int master = opened->master;
    const fs::path terminal = opened->path;
    int in_write = -1, out_read = -1, err_read = -1;
    const pid_t child = start({.arguments = {"", at("typed.code")}, .input_device = terminal}, in_write, out_read,
                              err_read);
    ::close(in_write);
    ASSERT_EQ(::write(master, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
    EXPECT_EQ(wait_within(child, 10), std::optional<int>(0));
    EXPECT_EQ(drain(out_read), "");
    EXPECT_EQ(drain(err_read), "");
    ::close(master);
    EXPECT_EQ(slurp(dir / "typed.code"), c.code);
  }
}

// A terminal whose other side has hung up: once its bytes are read, a read
// fails with EIO. It is the source here, so each of the three reading steps
// can meet a real read fault.
TEST_F(CliTest, ReadFaultsAtEachReadingStep) {
  if (!terminals_here()) GTEST_SKIP() << NO_TERMINALS;
  struct Case {
    std::string typed;
    CheckSite site;
    std::string code;
  };
  const std::vector<Case> cases{
      {"", CheckSite::read_header, ""},
      {"head\n", CheckSite::test_end, "head\r\n"},
      {"head\nadd", CheckSite::read_line, "head\r\n"},
  };
  for (const Case& c : cases) {
    const std::optional<Terminal> opened = open_terminal();
    ASSERT_TRUE(opened) << NO_TERMINALS;
    const int master = opened->master;
    const int slave = ::open(opened->path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    ASSERT_EQ(::write(slave, c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
    ::tcdrain(slave);
    ::close(slave);
    int in_write = -1, out_read = -1, err_read = -1;
    const pid_t child =
        start({.arguments = {"", at("eio.code")}, .input_handle = master}, in_write, out_read, err_read);
    ::close(in_write);
    ::close(err_read);
    EXPECT_EQ(drain(out_read), report(161, c.site));
    EXPECT_EQ(wait_for(child), 161) << triplet::testing::site_text(c.site);
    ::close(master);
    EXPECT_EQ(slurp(dir / "eio.code"), c.code) << triplet::testing::site_text(c.site);
  }
}

TEST_F(CliTest, AReaderThatGoesAwayIsAFailedWrite) {
  // A code file of 300 KB, far more than a pipe holds (64 KiB): however soon
  // the run starts, its writes wait for the reader until it is gone. (Of
  // 60 KB, a run that won the race to the pipe wrote it all and ended with 0.)
  std::string source = "h\r\n";
  for (int line = 0; line < 100000; ++line) source += "add 1 2\r\n";
  spit(dir / "big.src", source);
  int in_write = -1, out_read = -1, err_read = -1;
  const pid_t child = start({.arguments = {at("big.src")}}, in_write, out_read, err_read);
  ::close(in_write);
  ::close(out_read);
  EXPECT_EQ(wait_for(child), 160);
  EXPECT_EQ(drain(err_read), "");
}

// `lines` instruction lines behind a header line, and the code file they give.
std::string many_lines(int lines) {
  std::string source = "hd\r\n";
  for (int line = 0; line < lines; ++line) source += "add 1 2\r\n";
  return source;
}

std::string code_of_many_lines(int lines) {
  std::string code = "hd\r\n";
  for (int line = 0; line < lines; ++line) code += "\x22\x02\x03";
  return code;
}

// The code file of many_lines() cut where a text ends, or not. (Its records
// begin at byte 4, so that the blocks of 128 bytes cut some of them.)
bool ends_where_a_text_ends(const std::string& code) {
  return code.empty() || (code.size() >= 4 && (code.size() - 4) % 3 == 0 &&
                          code == code_of_many_lines(static_cast<int>(code.size() - 4) / 3));
}

// One file reached by both names, as a FIFO, or as a code name that the
// create makes and the source's name then reaches.
TEST_F(CliTest, BothNamesForOneFileOfAnyKind) {
  ASSERT_EQ(::mkfifo(at("f").c_str(), 0600), 0);
  int in_write = -1, out_read = -1, err_read = -1;
  pid_t child = start({.arguments = {at("f"), at("f")}}, in_write, out_read, err_read);
  ::close(in_write);
  ::close(err_read);
  EXPECT_EQ(wait_within(child, 10), std::optional<int>(5));
  EXPECT_EQ(drain(out_read), report(5, CheckSite::create_code));

  ASSERT_EQ(::symlink(at("b").c_str(), at("l").c_str()), 0);
  for (const auto& [source, code] : {std::pair{at("a"), at("a")}, std::pair{at("l"), at("b")}}) {
    const Outcome created = run({.arguments = {source, code}});
    EXPECT_EQ(created.status, 5) << source;
    EXPECT_EQ(created.out, report(5, CheckSite::open_source)) << source;
    EXPECT_EQ(slurp(code), "") << source;
  }

  // Character devices are streams: the same one on both sides keeps working.
  const Outcome null = run({.arguments = {"/dev/null", "/dev/null"}});
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.out, "");
}

TEST_F(CliTest, TheSameTerminalAsSourceAndCode) {
  if (!terminals_here()) GTEST_SKIP() << NO_TERMINALS;
  const std::optional<Terminal> opened = open_terminal();
  ASSERT_TRUE(opened) << NO_TERMINALS;
  const int master = opened->master;
  int in_write = -1, out_read = -1, err_read = -1;
  // The terminal becomes the program's controlling terminal: /dev/tty.
  const pid_t child = start({.arguments = {"/dev/tty", "/dev/tty"}, .input_device = opened->path},
                            in_write, out_read, err_read);
  ::close(in_write);
  const std::string typed = "head\nadd 1 2\n\x04";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::thread echo([master] {  // what the terminal shows must be taken, or it fills
    char chunk[256];
    while (::read(master, chunk, sizeof chunk) > 0) {
    }
  });
  EXPECT_EQ(wait_within(child, 10), std::optional<int>(0));
  EXPECT_EQ(drain(out_read), "");
  ::close(err_read);
  ::close(master);
  echo.join();
}

// A loop device over `file`, detached when it goes; empty where losetup does not work here.
struct LoopDevice {
  std::string name;
  explicit LoopDevice(const std::string& file) {
    FILE* attached = ::popen(("losetup -f --show " + file + " 2>/dev/null").c_str(), "r");
    if (attached == nullptr) return;
    char device[128] = {};
    if (std::fgets(device, sizeof device, attached) != nullptr && device[0] == '/') name = device;
    ::pclose(attached);
    name.erase(name.find_last_not_of('\n') + 1);
  }
  ~LoopDevice() {
    if (!name.empty()) {
      EXPECT_EQ(std::system(("losetup -d " + name).c_str()), 0);
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
};

// A block device and a loop device show stored bytes, whichever name reaches them.
TEST_F(CliTest, ABlockDeviceOrTheFileBehindItIsNeverBothNames) {
  if (!is_root()) GTEST_SKIP() << "a loop device needs root";
  const std::string disk = at("disk");
  const std::string image = DEMO + std::string(65536 - DEMO.size(), 'z');
  spit(disk, image);
  const LoopDevice first(disk);
  const LoopDevice second(disk);
  if (first.name.empty() || second.name.empty()) GTEST_SKIP() << "losetup does not work here";
  for (const auto& [source, code] : {std::pair{first.name, first.name}, std::pair{first.name, disk},
                                     std::pair{disk, first.name}, std::pair{first.name, second.name}}) {
    const Outcome outcome = run({.arguments = {source, code}});
    EXPECT_EQ(outcome.status, 5) << source << " " << code;
    EXPECT_EQ(outcome.out, report(5, CheckSite::create_code)) << source << " " << code;
    EXPECT_EQ(slurp(disk), image) << source << " " << code;
  }
}

// Under a file-size limit a write fails with EFBIG, a full disk, instead of
// the process being killed unreported.
TEST_F(CliTest, AFileSizeLimitIsAFullDisk) {
  spit(dir / "big.src", many_lines(1000));
  const Outcome limited = run({.arguments = {at("big.src"), at("big.code")}, .file_size_limit = 1024});
  EXPECT_EQ(limited.status, 101);
  EXPECT_EQ(limited.out, report(101, CheckSite::write_record));
  EXPECT_EQ(slurp(dir / "big.code"), code_of_many_lines(1000).substr(0, 1024));
}

// The program waits for a reader that does not read: the FIFO's buffer is
// full, and a write blocks.
struct StalledWriter {
  pid_t child = -1;
  int reader = -1;
  int out_read = -1;
};

StalledWriter start_stalled(const fs::path& dir, int lines) {
  StalledWriter writer;
  spit(dir / "big.src", many_lines(lines));
  EXPECT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  writer.reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ::fcntl(writer.reader, F_SETFL, 0);
  int in_write = -1, err_read = -1;
  writer.child = start({.arguments = {(dir / "big.src").string(), (dir / "fifo").string()}}, in_write,
                       writer.out_read, err_read);
  ::close(in_write);
  ::close(err_read);
  wait_until_blocked(writer.child);
  return writer;
}

TEST_F(CliTest, ABreakDuringABlockedWriteKeepsWholeRecords) {
  const StalledWriter writer = start_stalled(dir, 40000);
  ::kill(writer.child, SIGINT);
  // The reader comes back slowly: the write is made again, and the stop
  // writes out every byte of every record handed over.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string code;
  char chunk[1000];
  for (ssize_t got; (got = ::read(writer.reader, chunk, sizeof chunk)) > 0;) code.append(chunk, static_cast<std::size_t>(got));
  ::close(writer.reader);
  EXPECT_EQ(wait_within(writer.child, 10), std::optional<int>(255));
  EXPECT_EQ(drain(writer.out_read), "");
  EXPECT_GT(code.size(), 65536U);
  EXPECT_LT(code.size(), code_of_many_lines(40000).size());
  EXPECT_TRUE(ends_where_a_text_ends(code)) << code.size();
}

TEST_F(CliTest, ASecondBreakEndsAWriteThatWaits) {
  const StalledWriter writer = start_stalled(dir, 40000);
  ::kill(writer.child, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  wait_until_blocked(writer.child);
  ::kill(writer.child, SIGINT);
  EXPECT_EQ(wait_within(writer.child, 10), std::optional<int>(255));
  EXPECT_EQ(drain(writer.out_read), "");
  ::close(writer.reader);
}

// SIGTERM and SIGHUP end the run as Ctrl-C does, then the process ends by
// that signal; SIGINT, SIGTERM and SIGHUP ignored at the start stay ignored.
TEST_F(CliTest, SignalsThatEndTheRunAndSignalsIgnoredAtStart) {
  struct Case {
    int signal;
    bool ignored;
    int status;
  };
  const std::string typed = many_lines(2);
  for (const Case& c : std::vector<Case>{{SIGINT, false, 255},
                                         {SIGTERM, false, 1000 + SIGTERM},
                                         {SIGHUP, false, 1000 + SIGHUP},
                                         {SIGINT, true, 0},
                                         {SIGTERM, true, 0},
                                         {SIGHUP, true, 0}}) {
    const std::string what = std::string(::strsignal(c.signal)) + (c.ignored ? ", ignored" : "");
    int in_write = -1, out_read = -1, err_read = -1;
    Launch launch{.arguments = {"", at("signal.code")}};
    if (c.ignored) launch.ignored_signals = {c.signal};
    const pid_t child = start(launch, in_write, out_read, err_read);
    ASSERT_EQ(::write(in_write, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    wait_until_blocked(child);
    ::kill(child, c.signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string more = "add 1 2\r\n";
    if (c.ignored) {
      EXPECT_EQ(::write(in_write, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    }
    ::close(in_write);
    EXPECT_EQ(wait_within(child, 10), std::optional<int>(c.status)) << what;
    EXPECT_EQ(drain(out_read), "") << what;
    EXPECT_EQ(drain(err_read), "") << what;
    EXPECT_EQ(slurp(dir / "signal.code"), code_of_many_lines(c.ignored ? 3 : 2)) << what;
  }
}

// A non-blocking descriptor that is not ready is waited for.
TEST_F(CliTest, NonBlockingStandardStreamsWait) {
  int in_write = -1, out_read = -1, err_read = -1;
  pid_t child = start({.arguments = {"", at("slow.code")}, .nonblocking_input = true}, in_write, out_read, err_read);
  const std::string source = many_lines(3);
  ASSERT_EQ(::write(in_write, source.data(), 10), 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::write(in_write, source.data() + 10, source.size() - 10), static_cast<ssize_t>(source.size() - 10));
  ::close(in_write);
  EXPECT_EQ(wait_within(child, 10), std::optional<int>(0));
  EXPECT_EQ(drain(out_read), "");
  ::close(err_read);
  EXPECT_EQ(slurp(dir / "slow.code"), code_of_many_lines(3));

  spit(dir / "big.src", many_lines(100000));
  child = start({.arguments = {at("big.src")}, .nonblocking_output = true}, in_write, out_read, err_read);
  ::close(in_write);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the pipe fills and stays full a while
  const std::string out = drain(out_read);
  EXPECT_EQ(wait_within(child, 10), std::optional<int>(0));
  EXPECT_EQ(drain(err_read), "");
  EXPECT_EQ(out, code_of_many_lines(100000));
}

// "Try again" where no wait can end it, from an open or from a blocking
// file, is a failure like any other: before, it waited on no handle, or
// spun through reads and polls, for ever.
TEST_F(CliTest, TryAgainFromAnOpenOrABlockingFileIsAFailure) {
  const char* const strace = "/usr/bin/strace";
  if (!fs::exists(strace) || std::system("/usr/bin/strace -qq -o /dev/null true") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  spit(dir / "demo.src", DEMO);
  const std::string source = at("demo.src");
  const std::string code = at("demo.code");
  struct Case {
    std::string path;       // the file whose calls fail
    std::string call;
    CheckSite site;
  };
  for (const Case& c : {Case{source, "openat", CheckSite::open_source}, Case{code, "openat", CheckSite::create_code},
                        Case{source, "read", CheckSite::read_header}, Case{code, "write", CheckSite::close_code}}) {
    int in_write = -1, out_read = -1, err_read = -1;
    std::vector<std::string> arguments{"-qq", "-o", "/dev/null", "-P", c.path, "-e", "inject=" + c.call + ":error=EAGAIN"};
    for (const std::string& word : command_for(TRIPLET_BINARY)) arguments.push_back(word);
    arguments.insert(arguments.end(), {source, code});
    const pid_t child = start({.arguments = arguments, .program = strace}, in_write, out_read, err_read);
    ::close(in_write);
    ::close(err_read);
    EXPECT_EQ(wait_within(child, 10), std::optional<int>(162)) << c.call << " " << c.path;
    EXPECT_EQ(drain(out_read), report(162, c.site)) << c.call << " " << c.path;
    EXPECT_EQ(slurp(source), DEMO);
  }
}

// A closed standard handle is not taken by the next file opened: reading or
// writing it fails as a closed handle's does (6, invalid handle).
TEST_F(CliTest, AClosedStandardHandleFailsAsClosed) {
  spit(dir / "demo.src", DEMO);
  const Outcome no_input = run({.arguments = {"", at("demo.code")}, .close_input = true});
  EXPECT_EQ(no_input.status, 6);
  EXPECT_EQ(no_input.out, report(6, CheckSite::read_header));
  EXPECT_EQ(slurp(dir / "demo.code"), "");

  const Outcome no_output = run({.arguments = {at("demo.src")}, .close_output = true});
  EXPECT_EQ(no_output.status, 6);
  EXPECT_EQ(no_output.err, "");
  EXPECT_EQ(slurp(dir / "demo.src"), DEMO);
}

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
TEST_F(CliTest, TheDumpOfCodeFiles) {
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
TEST_F(CliTest, ASourceRecoveredFromEachExampleGivesItsCodeFile) {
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
TEST_F(CliTest, TheLintOfSources) {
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
TEST_F(CliTest, SarifThatCodeScanningReadsRight) {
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
TEST_F(CliTest, OptionErrorsNameTheOptionAsWritten) {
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
TEST_F(CliTest, NothingInASourceForgesARow) {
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
TEST_F(CliTest, AFailedWriteIsNeverSuccess) {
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
TEST_F(CliTest, EachFindingWhereItStands) {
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
TEST_F(CliTest, TheLintReadsATerminalAsTripletDoes) {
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
TEST_F(CliTest, TheDumpReadsATerminalAsTripletDoes) {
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
TEST_F(CliTest, ACompanionStopsAtItsFirstFailedWriteWhateverItsInput) {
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
TEST_F(CliTest, CompanionsWaitOnNonBlockingStandardStreams) {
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
TEST_F(CliTest, AClosedStandardInputIsNoOtherFile) {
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
TEST_F(CliTest, TightLimitsEndTheCompanionsWithAStatusNeverASignal) {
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

// Each example source, translated, gives the code file that stands beside it.
TEST_F(CliTest, ExamplesGiveTheirCodeFiles) {
  std::size_t examples = 0;
  for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() != ".src") continue;
    ++examples;
    fs::path expected = entry.path();
    expected.replace_extension(".code");
    Outcome outcome = run({.arguments = {entry.path().string()}});
    EXPECT_EQ(outcome.status, 0) << entry.path();
    EXPECT_EQ(outcome.out, slurp(expected)) << entry.path();
  }
  EXPECT_GE(examples, 3U);
}

TEST_F(CliTest, TheExampleReaderPrintsEveryRecord) {
  Outcome read = run({.arguments = {EXAMPLES_DIR "/demo.code"}, .program = READ_CODE_BINARY});
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out,
            "header: demo 1\n"
            "record 1 at byte 8: 02 06 08  operation code 1, operands 5 and 7\n"
            "record 2 at byte 11: 02 00 08  operation code 1, operands 255 and 7\n");
}

}  // namespace
