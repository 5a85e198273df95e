// TextStream: what a source stream and a code stream share. Each is bound
// to a name, opened, and closed under DOS text conventions, and moves its
// bytes through a 128-byte buffer of its own (SourceStream, CodeStream). No
// operation returns a failure or stops the run: a failed operation leaves a
// failure code pending in the StreamContext that all streams share, and while
// one is pending reading and writing do nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/over_read.h"
#include "line_split.h"
#include "platform/failure_codes.h"
#include "system_calls.h"

namespace triplet::inline v1::textio {

using ::triplet::detail::STREAM_BUFFER_SIZE;

// What all streams share: the way to the platform and the pending failure.
class StreamContext {
 public:
  explicit StreamContext(Platform& platform) : calls_(platform) {}

  [[nodiscard]] std::uint16_t pending_failure() const { return pending_; }
  void leave_pending(std::uint16_t code) { pending_ = code; }
  [[nodiscard]] SystemCalls& calls() { return calls_; }

 private:
  SystemCalls calls_;
  std::uint16_t pending_ = 0;
};

class TextStream {
 public:
  enum class State : std::uint8_t { never_bound, closed, open_for_reading, open_for_writing };

  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // An empty name means standard input for a source, standard output for a
  // code stream. The name, zero-terminated, is not copied: it must outlive
  // the binding, and it goes to the platform whole, whatever its length.
  // Whatever the stream held before is dropped.
  void bind_name(const char* name);

  // What the open handle is, as the open found it.
  [[nodiscard]] const HandleInfo& opened() const { return opened_; }
  [[nodiscard]] State state() const { return state_; }

 protected:
  explicit TextStream(StreamContext& context) : context_(&context) {}
  ~TextStream() = default;

  // What the bound name reaches now, before it is opened.
  [[nodiscard]] HandleInfo target(bool for_writing) const;
  // False, with NOT_BOUND left pending, for a stream never bound.
  bool may_open();
  // Takes the standard handle or opens the named file, and queries what it
  // is. False when nothing is open: a failure is left pending, or a break
  // interrupted the open.
  bool open_handle(bool for_writing);
  // False, with NOT_OPEN left pending, for a stream that is not open.
  bool may_close();
  // Releases the handle unless it is a standard one; the stream is closed.
  void release_handle();
  [[nodiscard]] bool failure_pending() const { return context_->pending_failure() != 0; }
  [[nodiscard]] bool is_open() const { return state_ == State::open_for_reading || state_ == State::open_for_writing; }

  StreamContext* context_;  // never null
  State state_ = State::never_bound;
  int handle_ = -1;
  bool owns_handle_ = false;
  HandleInfo opened_{};

 private:
  [[nodiscard]] bool names_standard_stream() const { return name_[0] == '\0'; }

  const char* name_ = "";
};

}  // namespace triplet::inline v1::textio
