// CodeFile: a code file read back, a buffer at a time, with the record
// reading's own rules for every record.
#include <algorithm>
#include <cstring>

#include "triplet/triplet.h"

namespace triplet {
inline namespace v1 {

bool CodeFile::refill() {
  if (failed_) return false;
  const std::ptrdiff_t got = source_->read(buffer_);
  // A source that says it gave more than it was asked for has failed too.
  if (got < 0 || static_cast<std::size_t>(got) > buffer_.size()) {
    failed_ = true;
    error_ = got < 0 ? source_->error() : 0;
    return false;
  }
  next_ = 0;
  end_of_buffer_ = static_cast<std::size_t>(got);
  return got != 0;
}

std::span<const std::uint8_t> CodeFile::take(std::size_t most) {
  if (next_ == end_of_buffer_ && !refill()) return {};
  const std::size_t taken = std::min(most, end_of_buffer_ - next_);
  const std::span<const std::uint8_t> bytes(buffer_.data() + next_, taken);
  next_ += taken;
  offset_ += taken;
  return bytes;
}

void CodeFile::end_header() {
  in_header_ = false;
  if (!header_.cr_lf) end_ = failed_ ? CodeEnd::read_failed : CodeEnd::no_header_end;
}

std::span<const std::uint8_t> CodeFile::header_piece() {
  if (!in_header_) return {};
  if (next_ == end_of_buffer_ && !refill()) {
    end_header();
    return {};
  }
  const std::uint8_t* const from = buffer_.data() + next_;
  const std::size_t count = end_of_buffer_ - next_;
  const void* const cr = std::memchr(from, CR, count);
  const std::size_t length = cr != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - from) : count;
  if (length == 0) {
    // At the CR: the line ends here, and only an LF behind it lets records follow.
    static_cast<void>(take(1));
    const std::span<const std::uint8_t> behind = take(1);
    header_.cr_lf = behind.size() == 1 && behind[0] == LF;
    end_header();
    return {};
  }
  next_ += length;
  offset_ += length;
  header_.length += length;
  header_.holds_end_mark = header_.holds_end_mark || std::memchr(from, END_MARK, length) != nullptr;
  return {from, length};
}

std::optional<CodeFileRecord> CodeFile::next() {
  while (in_header_) static_cast<void>(header_piece());
  if (end_ != CodeEnd::not_yet) return std::nullopt;
  CodeFileRecord got;
  got.offset = offset_;
  std::size_t have = 0;
  while (have < got.record.size()) {
    const std::span<const std::uint8_t> piece = take(got.record.size() - have);
    if (piece.empty()) break;
    std::copy(piece.begin(), piece.end(), got.record.begin() + static_cast<std::ptrdiff_t>(have));
    have += piece.size();
  }
  if (have < got.record.size()) {
    cut_bytes_ = have;
    end_ = failed_ ? CodeEnd::read_failed : have == 0 ? CodeEnd::end_of_input : CodeEnd::cut_record;
    return std::nullopt;
  }
  got.number = ++records_;
  got.before = state_;
  got.reading = read_record(got.record, state_);
  if (got.reading.found()) {
    state_ = state_after(got.reading);
  } else {
    end_ = CodeEnd::no_line_gives;
  }
  return got;
}

}  // inline namespace v1
}  // namespace triplet
