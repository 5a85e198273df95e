// TerminalBytes: a terminal's typing through the line rules' own expansion
// of Enter, as a run's source stream expands it.
#include "textio/line_split.h"
#include "triplet/triplet.h"

namespace triplet {
inline namespace v1 {

std::ptrdiff_t TerminalBytes::read(std::span<std::uint8_t> into) {
  if (into.empty()) return 0;
  std::size_t put = 0;
  if (lf_owed_) {
    into[put++] = LF;
    lf_owed_ = false;
  }
  if (next_ == end_ && put == 0) {
    if (ended_) return 0;
    const std::ptrdiff_t got = terminal_.read(typed_);
    if (got < 0) return -1;
    ended_ = got == 0;
    next_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  const textio::TerminalExpansion done =
      textio::expand_terminal_bytes(typed_.data() + next_, end_ - next_, into.data() + put, into.size() - put);
  next_ += done.taken;
  put += done.put;
  if (put == 0 && next_ < end_) {
    // Room for one byte, and an Enter next: its CR now, its LF at the next read.
    into[put++] = CR;
    ++next_;
    lf_owed_ = true;
  }
  return static_cast<std::ptrdiff_t>(put);
}

}  // namespace v1
}  // namespace triplet
