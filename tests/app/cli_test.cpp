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

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_run.h"

namespace {

using namespace cli_run;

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
