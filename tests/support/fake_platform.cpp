/*
 * Stands in for the operating system in tests, keeping files, links and the standard streams in
 * memory and logging the calls made on them. The calls that open, create, read, write, wait, close
 * or query pass through begin() first, where a test's hook may inject an error, shorten a transfer
 * or raise a break; only then is the in-memory state touched. Open handles store a resolved name
 * and a position, not the bytes, so handles on one name share its contents. The end of the file
 * selects a line loop form for a test or a whole process and runs the translator against the fake.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/translation_run.h"
#include "common/line_loop.h"
#include "platform/failure_codes.h"

namespace triplet::testing {

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

FakePlatform::FakePlatform() = default;

void FakePlatform::add_file(const std::string& name, Bytes bytes) { add_special(name, Kind::regular, std::move(bytes)); }

void FakePlatform::add_directory(const std::string& name) { add_special(name, Kind::directory); }

void FakePlatform::add_device(const std::string& name) { add_special(name, Kind::device); }

void FakePlatform::add_special(const std::string& name, Kind kind, Bytes bytes) {
  // Adding a name again replaces its entry and gives it a new inode, so identity checks see a
  // different file; create_file() on an existing name keeps the inode.
  files_[name] = File{std::move(bytes), kind, next_inode_++};
}

// Only the backing file's name is stored and it is looked up on use, so that file may be added
// after the device.
void FakePlatform::add_loop_device(const std::string& name, const std::string& backing) {
  add_special(name, Kind::block_device);
  files_.at(name).backing = backing;
}

// Reads the entry under exactly this name, without following links. A device with a backing file
// shows that file's bytes, one level deep. An unknown name throws from at(), which fails the test.
const Bytes& FakePlatform::file(const std::string& name) const {
  const File& found = files_.at(name);
  return found.backing.empty() ? found.bytes : files_.at(found.backing).bytes;
}

// Follows a single link: with a to b and b to c, the name a gives b. A name that is no link comes
// back unchanged.
std::string FakePlatform::resolved(const std::string& name) const {
  const auto link = links_.find(name);
  return link == links_.end() ? name : link->second;
}

// A redirection to a file still wins over these bytes, because read_bytes() asks standard_name()
// first.
void FakePlatform::set_standard_input(Bytes bytes, StreamKind kind) {
  stdin_bytes_ = std::move(bytes);
  stdin_kind_ = kind;
}

void FakePlatform::set_standard_output(StreamKind kind) { stdout_kind_ = kind; }

void FakePlatform::redirect_standard_input(const std::string& name) {
  stdin_file_ = name;
  stdin_kind_ = StreamKind::file;
}

void FakePlatform::redirect_standard_output(const std::string& name) {
  stdout_file_ = name;
  stdout_kind_ = StreamKind::file;
}

// Gives the sizes asked for, in call order, not the bytes moved: a write of 128 that a fault cut
// to 5 or failed outright still counts as 128.
std::vector<std::size_t> FakePlatform::write_sizes(int handle) const {
  std::vector<std::size_t> sizes;
  for (const Call& call : calls_) {
    if (call.kind == CallKind::write && call.handle == handle) sizes.push_back(call.size);
  }
  return sizes;
}

// The fake stands for Linux: its errors are errno values, turned into failure
// codes as the POSIX platform turns them.
int FakePlatform::failed(CallKind kind, int error) {
  // Interrupted and would-block are outcomes with codes of their own, so they return before
  // note_error() and leave the noted error as it was.
  if (error == EINTR) return Platform::INTERRUPTED;
  if (error == EAGAIN) return Platform::WOULD_BLOCK;
  note_error(error);
  // A kind the switch does not name, such as close itself, is reported as a failed close.
  FailedCall call = FailedCall::close;
  switch (kind) {
    case CallKind::open_existing: call = FailedCall::open_source; break;
    case CallKind::create_file: call = FailedCall::create_code; break;
    case CallKind::read: call = FailedCall::read; break;
    case CallKind::write: call = FailedCall::write; break;
    case CallKind::wait: call = FailedCall::read; break;
    default: break;
  }
  return -static_cast<int>(posix_failure_code(call, error));
}

// The call is logged before the hook runs, so the hook sees a number counted from 1 and a call
// that fails is still in the log. A break is recorded here, before the operation takes effect, and
// can come with an error, a short transfer or neither.
std::optional<Fault> FakePlatform::begin(Call call) {
  calls_.push_back(std::move(call));
  if (!on_call) return std::nullopt;
  std::optional<Fault> fault = on_call(calls_.size(), calls_.back());
  if (fault && fault->raise_break) record_break(fault->break_signal);
  return fault;
}

int FakePlatform::open_existing(const char* name) {
  const auto fault = begin({CallKind::open_existing, -1, 0, name});
  if (fault && fault->error != 0) return failed(CallKind::open_existing, fault->error);
  const std::string path = resolved(name);
  if (files_.count(path) == 0) return failed(CallKind::open_existing, ENOENT);
  // Directories open too; it is the first read that fails with EISDIR. Handle numbers only count
  // up, so a closed one is not given out again.
  handles_[next_handle_] = Handle{path, 0, false};
  return next_handle_++;
}

int FakePlatform::create_file(const char* name) {
  const auto fault = begin({CallKind::create_file, -1, 0, name});
  if (fault && fault->error != 0) return failed(CallKind::create_file, fault->error);
  const std::string path = resolved(name);
  const auto slash = path.rfind('/');
  // The part before the last slash must itself be an entry: "out/a" needs "out", while a plain "a"
  // needs nothing.
  if (slash != std::string::npos && files_.count(path.substr(0, slash)) == 0) {
    return failed(CallKind::create_file, ENOENT);
  }
  auto existing = files_.find(path);
  if (existing != files_.end() && existing->second.kind == Kind::directory) {
    return failed(CallKind::create_file, EISDIR);
  }
  if (existing == files_.end()) {
    add_file(path, {});
  } else if (existing->second.kind == Kind::regular) {
    // Only regular files are emptied. A device keeps what it holds, and writes to it through a new
    // handle start from there.
    existing->second.bytes.clear();
  }
  handles_[next_handle_] = Handle{path, 0, true};
  return next_handle_++;
}

std::optional<std::string> FakePlatform::standard_name(int handle) const {
  if (handle == STANDARD_INPUT && !stdin_file_.empty()) return stdin_file_;
  if (handle == STANDARD_OUTPUT && !stdout_file_.empty()) return stdout_file_;
  return std::nullopt;
}

long FakePlatform::read_bytes(int handle, std::uint8_t* into, std::size_t count) {
  const auto fault = begin({CallKind::read, handle, count, {}});
  if (fault && fault->error != 0) return failed(CallKind::read, fault->error);
  std::size_t limit = count;
  // A fault's take is an upper limit, and zero counts: it makes the read return 0, which looks
  // like the end of the input. A negative take sets no limit.
  if (fault && fault->take >= 0) limit = std::min(limit, static_cast<std::size_t>(fault->take));

  const Bytes* source = nullptr;
  std::size_t* position = nullptr;
  if (handle == STANDARD_INPUT) {
    if (const auto name = standard_name(handle)) {
      source = &stored(*name);
    } else {
      source = &stdin_bytes_;
    }
    position = &stdin_position_;
    // The configured sizes are used in rotation, one for each read of standard input: with sizes 1
    // and 4, successive reads give at most 1, 4, 1, 4 bytes. The smallest of this, the fault's
    // take and the caller's count wins.
    if (!read_sizes_.empty()) limit = std::min(limit, read_sizes_[reads_of_input_++ % read_sizes_.size()]);
  } else {
    auto found = handles_.find(handle);
    if (found == handles_.end() || found->second.writing) return failed(CallKind::read, EBADF);
    const File& file = files_.at(found->second.name);
    if (file.kind == Kind::directory) return failed(CallKind::read, EISDIR);
    source = &stored(found->second.name);
    position = &found->second.position;
  }
  // The position may lie beyond the end if the file was emptied through another handle; the test
  // keeps the unsigned subtraction from wrapping. With 10 bytes and position 8, a read of 128
  // moves 2 and the next one 0.
  const std::size_t available = *position < source->size() ? source->size() - *position : 0;
  const std::size_t moved = std::min(limit, available);
  std::copy_n(source->begin() + static_cast<long>(*position), moved, into);
  *position += moved;
  return static_cast<long>(moved);
}

long FakePlatform::write_bytes(int handle, const std::uint8_t* from, std::size_t count) {
  const auto fault = begin({CallKind::write, handle, count, {}});
  if (fault && fault->error != 0) return failed(CallKind::write, fault->error);
  std::size_t moved = count;
  if (fault && fault->take >= 0) moved = std::min(moved, static_cast<std::size_t>(fault->take));

  if (handle == STANDARD_OUTPUT || handle == STANDARD_ERROR) {
    Bytes& out = handle == STANDARD_ERROR  ? stderr_bytes_
                 : standard_name(handle) ? stored(*standard_name(handle))
                                         : stdout_bytes_;
    // Standard streams always append, even to a redirected file, so earlier contents stay in
    // front.
    out.insert(out.end(), from, from + moved);
    return static_cast<long>(moved);
  }
  auto found = handles_.find(handle);
  if (found == handles_.end() || !found->second.writing) return failed(CallKind::write, EBADF);
  const File& file = files_.at(found->second.name);
  Bytes& out = stored(found->second.name);
  Handle& open = found->second;
  // A character device has no offset to write at: each write goes behind what is already there.
  if (file.kind == Kind::device) open.position = out.size();
  // Grows the file only as far as needed: 4 bytes held, position 2 and 5 moved give 7 bytes, the
  // first 2 untouched. Bytes behind a shorter overwrite remain, and a gap in front of the position
  // fills with zeros.
  if (out.size() < open.position + moved) out.resize(open.position + moved);
  std::copy_n(from, moved, out.begin() + static_cast<long>(open.position));
  open.position += moved;
  return static_cast<long>(moved);
}

int FakePlatform::wait_until_ready(int handle, bool for_writing) {
  const auto fault = begin({CallKind::wait, handle, 0, {}});
  if (fault && fault->error != 0) return failed(CallKind::wait, fault->error);
  // As on Linux: only a non-blocking handle is waited for.
  if (std::find(non_blocking_.begin(), non_blocking_.end(), handle) == non_blocking_.end()) {
    note_error(EAGAIN);
    // Built without failed(), which would turn EAGAIN into WOULD_BLOCK; the caller must get a real
    // failure here, or it could go on waiting.
    return -static_cast<int>(posix_failure_code(for_writing ? FailedCall::write : FailedCall::read, EAGAIN));
  }
  return 0;
}

int FakePlatform::close_handle(int handle) {
  const auto fault = begin({CallKind::close, handle, 0, {}});
  // Linux releases the handle even when close reports an error. Standard
  // output may be closed, as a companion closes it at its end.
  const bool known = handles_.erase(handle) != 0 || handle == STANDARD_OUTPUT;
  if (fault && fault->error != 0) return failed(CallKind::close, fault->error);
  return known ? 0 : failed(CallKind::close, EBADF);
}

HandleInfo FakePlatform::info_for(const std::string& name) const {
  const auto found = files_.find(resolved(name));
  if (found == files_.end()) return {};
  const Kind kind = found->second.kind;
  HandleInfo info;
  info.known = true;
  info.directory = kind == Kind::directory;
  info.char_device = kind == Kind::device;
  info.regular_file = kind == Kind::regular;
  info.block_device = kind == Kind::block_device;
  info.fifo = kind == Kind::fifo;
  // Named files share device 1 and the plain standard streams use device 2, so a stream without a
  // redirection cannot be taken for a file even where the inode numbers agree.
  info.device = 1;
  info.inode = found->second.inode;
  // Derived from the inode so that each block device has its own number: inode 3 gives 1003. Other
  // kinds get 0.
  info.raw_device = info.block_device ? 1000 + found->second.inode : 0;
  if (!found->second.backing.empty()) {
    // The backing file's identity is copied in, which lets a caller notice that the device and the
    // file are the same storage. If that file does not exist, backed_by_file stays false.
    const HandleInfo backing = info_for(found->second.backing);
    info.backed_by_file = backing.known;
    info.backing_device = backing.device;
    info.backing_inode = backing.inode;
  }
  return info;
}

HandleInfo FakePlatform::query_handle(int handle) {
  const auto fault = begin({CallKind::query_handle, handle, 0, {}});
  if (fault && fault->error != 0) return {};
  // A redirected stream answers as the file behind it, with that file's identity, so this must
  // come before the stream kinds are looked at.
  if (const auto name = standard_name(handle)) return info_for(*name);
  if (handle == STANDARD_INPUT || handle == STANDARD_OUTPUT) {
    const StreamKind kind = handle == STANDARD_INPUT ? stdin_kind_ : stdout_kind_;
    HandleInfo info;
    info.known = true;
    info.char_device = kind == StreamKind::device || kind == StreamKind::terminal;
    info.terminal = kind == StreamKind::terminal;
    info.regular_file = kind == StreamKind::file;
    info.device = 2;
    info.inode = static_cast<std::uint64_t>(handle) + 1;
    return info;
  }
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return {};
  return info_for(found->second.name);
}

HandleInfo FakePlatform::query_name(const char* name) {
  const auto fault = begin({CallKind::query_name, -1, 0, name});
  if (fault && fault->error != 0) return {};
  return info_for(name);
}

// A run returns its status; nothing in the tests ends the process.
void FakePlatform::end_now(int /*status*/) { std::abort(); }

std::vector<std::string_view> loop_forms_here() {
  std::vector<std::string_view> names;
  for (const common::LineLoopForm& form : common::LINE_LOOP_FORMS) {
    if (common::runs_here(form.loop)) names.push_back(form.name);
  }
  return names;
}

// The form in force is saved before the body changes it, and the destructor puts it back, so these
// objects may be nested if they end in reverse order.
ForcedLineLoop::ForcedLineLoop(std::string_view name) : before_(common::line_loop_detail::forced) {
  if (!common::force_line_loop(name)) std::abort();  // a test asked for a form this machine lacks
}
ForcedLineLoop::~ForcedLineLoop() { common::line_loop_detail::forced = before_; }

namespace {
// The form that every run of this test process takes, where
// TRIPLET_TEST_LINE_LOOP names one: CTest runs the suites that make runs
// once in the general form this way.
const bool FORCED_BY_ENVIRONMENT = [] {
  const char* const name = std::getenv("TRIPLET_TEST_LINE_LOOP");
  // An empty variable counts as unset.
  if (name == nullptr || *name == '\0') return false;
  if (!common::force_line_loop(name)) {
    std::fprintf(stderr, "TRIPLET_TEST_LINE_LOOP: no form called '%s' runs here\n", name);
    // An unknown form stops the process instead of letting the suites pass in a form nobody asked
    // for.
    std::abort();
  }
  return true;
}();
}  // namespace

bool forced_by_environment() { return FORCED_BY_ENVIRONMENT; }

int run_translator(FakePlatform& platform, const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"triplet"};
  // The pointers borrow from the caller's strings, which outlive the run.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return app::run_translation(platform, static_cast<int>(argv.size()), argv.data()).status;
}

}  // namespace triplet::testing
