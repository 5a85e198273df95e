// Runs the built programs as a user would, for the run-level tests of
// triplet (tests/app/cli_test.cpp) and of its companions
// (tests/tools/companions_cli_test.cpp): real files, pipes, devices,
// terminals and signals, each child's writes, reader and end ordered by the
// test itself.
#pragma once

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

namespace cli_run {
// The version the header was built with, as --version shows it.
inline std::string header_version() {
  return std::to_string(TRIPLET_VERSION_MAJOR) + "." + std::to_string(TRIPLET_VERSION_MINOR) + "." +
         std::to_string(TRIPLET_VERSION_PATCH);
}

using triplet::app::CheckSite;
using triplet::testing::report;

namespace fs = std::filesystem;

inline const std::string DEMO = "demo 1\r\nadd 5 #7\r\nsub #255\r\n";
inline const std::string DEMO_CODE = std::string("demo 1\r\n\x02\x06\x08\x02\x00\x08", 14);


inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void spit(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string drain(int fd) {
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
inline std::vector<std::string> command_for(const std::string& program) {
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

inline pid_t start(const Launch& launch, int& in_write, int& out_read, int& err_read) {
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

inline int decoded(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status); }

inline int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return decoded(status);
}

// The status, or nothing when the program is still running after `seconds`:
// it is then killed with every process it started (a tracer's tracee too), so
// that a hang fails the test instead of stalling it.
inline std::optional<int> wait_within(pid_t child, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return decoded(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-child, SIGKILL);
  wait_for(child);
  return std::nullopt;
}

inline Outcome run(const Launch& launch) {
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

// Waits until the process sleeps in a read: /proc shows it blocked.
inline void wait_until_blocked(pid_t child) {
  const std::string path = "/proc/" + std::to_string(child) + "/stat";
  for (int tries = 0; tries < 500; ++tries) {
    std::string stat = slurp(path);
    const auto close = stat.rfind(')');
    if (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'S') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the program never blocked";
}

// A pseudo-terminal's other side, for a program to read typing from; none
// where the system has none to give (a container without /dev/pts), and
// the tests that need one are skipped there, saying why.
struct Terminal {
  int master = -1;
  fs::path path;
};

inline std::optional<Terminal> open_terminal() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return std::nullopt;
  const char* path = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  if (path == nullptr) {
    ::close(master);
    return std::nullopt;
  }
  return Terminal{master, path};
}

inline constexpr const char* NO_TERMINALS = "no pseudo-terminal can be opened here (is /dev/pts mounted?)";

inline bool terminals_here() {
  const std::optional<Terminal> terminal = open_terminal();
  if (terminal) ::close(terminal->master);
  return terminal.has_value();
}

// `lines` instruction lines behind a header line, and the code file they give.
inline std::string many_lines(int lines) {
  std::string source = "hd\r\n";
  for (int line = 0; line < lines; ++line) source += "add 1 2\r\n";
  return source;
}

inline std::string code_of_many_lines(int lines) {
  std::string code = "hd\r\n";
  for (int line = 0; line < lines; ++line) code += "\x22\x02\x03";
  return code;
}

// The code file of many_lines() cut where a text ends, or not. (Its records
// begin at byte 4, so that the blocks of 128 bytes cut some of them.)
inline bool ends_where_a_text_ends(const std::string& code) {
  return code.empty() || (code.size() >= 4 && (code.size() - 4) % 3 == 0 &&
                          code == code_of_many_lines(static_cast<int>(code.size() - 4) / 3));
}

}  // namespace cli_run
