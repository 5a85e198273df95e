// A scripted, in-memory platform: named files, standard streams of any kind,
// a log of every call, and a hook that can fail, shorten or interrupt any call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/line_loop.h"
#include "platform/platform.h"

namespace triplet::testing {

using namespace common;
using namespace platform;

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text);
std::string text_of(const Bytes& bytes);

enum class CallKind { open_existing, create_file, read, write, wait, close, query_handle, query_name };

struct Call {
  CallKind kind;
  int handle = -1;            // for read, write, wait, close, query_handle
  std::size_t size = 0;       // bytes asked for (read) or handed over (write)
  std::string name;           // for open, create, query_name
};

// What the hook makes of one call.
struct Fault {
  int error = 0;              // errno to return instead of doing the call
  long take = -1;             // a read or write that moves at most this many bytes
  bool raise_break = false;   // a break arrives during this call
  int break_signal = 2;       // the signal it comes by (SIGINT)
};

enum class StreamKind { file, pipe, device, terminal };

class FakePlatform final : public Platform {
 public:
  enum class Kind { regular, directory, device, block_device, fifo };
  struct File {
    Bytes bytes;
    Kind kind = Kind::regular;  // a device is a character device, such as /dev/null
    std::uint64_t inode = 0;
    std::string backing{};      // a loop device: the file whose bytes it shows
  };

  FakePlatform();

  // Setup.
  void add_file(const std::string& name, Bytes bytes);
  void add_directory(const std::string& name);
  // A named character device that keeps what is written to it.
  void add_device(const std::string& name);
  // A file of another kind (a block device or a FIFO: stored bytes, read and
  // written like a regular file's).
  void add_special(const std::string& name, Kind kind, Bytes bytes = {});
  // A loop device that shows the bytes of the file `backing`.
  void add_loop_device(const std::string& name, const std::string& backing);
  // A symbolic link, which may dangle: every call that takes a name follows it.
  void add_link(const std::string& name, const std::string& target) { links_[name] = target; }
  void set_standard_input(Bytes bytes, StreamKind kind = StreamKind::pipe);
  void set_standard_output(StreamKind kind);
  // Standard input or output that is the named file itself (redirection).
  void redirect_standard_input(const std::string& name);
  void redirect_standard_output(const std::string& name);
  // A standard handle left non-blocking: only there is "not ready" waited
  // for; on any other handle, as on Linux, the wait fails at once.
  void set_non_blocking(int handle) { non_blocking_.push_back(handle); }
  // Reads of standard input deliver at most this many bytes each.
  void set_input_read_sizes(std::vector<std::size_t> sizes) { read_sizes_ = std::move(sizes); }
  std::function<std::optional<Fault>(std::size_t call_number, const Call& call)> on_call;

  // Results.
  [[nodiscard]] bool has_file(const std::string& name) const { return files_.count(name) != 0; }
  // A file's bytes; a loop device's are those of the file behind it.
  [[nodiscard]] const Bytes& file(const std::string& name) const;
  [[nodiscard]] const Bytes& standard_output() const { return stdout_bytes_; }
  [[nodiscard]] const Bytes& standard_error() const { return stderr_bytes_; }
  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  [[nodiscard]] std::vector<std::size_t> write_sizes(int handle) const;
  [[nodiscard]] std::size_t open_handles() const { return handles_.size(); }
  [[nodiscard]] bool break_handler_installed() const { return watching_; }

  // Platform.
  int open_existing(const char* name) override;
  int create_file(const char* name) override;
  long read_bytes(int handle, std::uint8_t* into, std::size_t count) override;
  long write_bytes(int handle, const std::uint8_t* from, std::size_t count) override;
  int wait_until_ready(int handle, bool for_writing) override;
  int close_handle(int handle) override;
  HandleInfo query_handle(int handle) override;
  HandleInfo query_name(const char* name) override;
  void watch_for_break() override { watching_ = true; }

 private:
  struct Handle {
    std::string name;         // empty for the standard streams' own bytes
    std::size_t position = 0;
    bool writing = false;
  };

  void end_now(int status) override;
  [[nodiscard]] std::string resolved(const std::string& name) const;
  // Logs the call and asks the hook; an error comes back as -errno.
  std::optional<Fault> begin(Call call);
  Bytes& stored(const std::string& name) { return const_cast<Bytes&>(file(name)); }
  // A failed call's result for errno `error`, as the POSIX platform gives it
  // (and notes it).
  [[nodiscard]] int failed(CallKind kind, int error);
  std::optional<std::string> standard_name(int handle) const;
  HandleInfo info_for(const std::string& name) const;

  std::map<std::string, File> files_;
  std::map<std::string, std::string> links_;
  std::map<int, Handle> handles_;
  int next_handle_ = 3;
  std::uint64_t next_inode_ = 100;
  Bytes stdin_bytes_;
  Bytes stdout_bytes_;
  Bytes stderr_bytes_;
  std::vector<int> non_blocking_;
  std::size_t stdin_position_ = 0;
  StreamKind stdin_kind_ = StreamKind::pipe;
  StreamKind stdout_kind_ = StreamKind::pipe;
  std::string stdin_file_;
  std::string stdout_file_;
  std::vector<std::size_t> read_sizes_;
  std::size_t reads_of_input_ = 0;
  std::vector<Call> calls_;
  bool watching_ = false;
};

// The names of the line loop's forms that the build holds and this
// processor runs: "general" and "baseline" everywhere, "avx" where there is one.
std::vector<std::string_view> loop_forms_here();

// While it lives, every run takes the form called `name`; then the form
// forced before it, if any, again.
class ForcedLineLoop {
 public:
  explicit ForcedLineLoop(std::string_view name);
  ~ForcedLineLoop();
  ForcedLineLoop(const ForcedLineLoop&) = delete;
  ForcedLineLoop& operator=(const ForcedLineLoop&) = delete;

 private:
  std::optional<common::LineLoop> before_;
};

// Whether TRIPLET_TEST_LINE_LOOP forced a form on this test process.
bool forced_by_environment();

// Runs the translator with `arguments` (argv after the program name) and
// returns its exit status.
int run_translator(FakePlatform& platform, const std::vector<std::string>& arguments);

}  // namespace triplet::testing
