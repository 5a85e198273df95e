#include "transport.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "tool_io.h"

namespace triplet::lsp {
namespace {

constexpr std::string_view CONTENT_LENGTH = "content-length:";
// More than any header holds: the rest of a longer line is passed over.
constexpr std::size_t LONGEST_HEADER = 1024;
// How much of a line that cannot be read its error shows.
constexpr std::size_t SHOWN = 40;

char lower(char byte) { return static_cast<char>(std::tolower(static_cast<unsigned char>(byte))); }

// How much of "content-length:" the bytes so far end with, after `byte`:
// its one 'c' stands at its start, so a mismatch starts the match anew.
std::size_t matched_after(std::size_t matched, char byte) {
  const char low = lower(byte);
  return low == CONTENT_LENGTH[matched] ? matched + 1 : low == CONTENT_LENGTH[0] ? 1 : 0;
}

// A header's name is a token: no space, no quote, no bracket.
bool is_token(std::string_view name) {
  constexpr std::string_view MARKS = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || MARKS.find(c) != std::string_view::npos;
  });
}

bool is_content_length(std::string_view name) {
  constexpr std::string_view WANTED = CONTENT_LENGTH.substr(0, CONTENT_LENGTH.size() - 1);
  return name.size() == WANTED.size() &&
         std::equal(name.begin(), name.end(), WANTED.begin(), [](char a, char b) { return lower(a) == b; });
}

// Digits, with spaces or tabs around them; any number of them, a value past
// the largest one counting as the largest.
std::optional<std::uint64_t> length_of(std::string_view value) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  value = value.substr(first, value.find_last_not_of(" \t") + 1 - first);
  std::uint64_t length = 0;
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    length = length > (MOST - digit) / 10 ? MOST : length * 10 + digit;
  }
  return length;
}

}  // namespace

// What one header block said.
struct FrameReader::Block {
  std::optional<std::uint64_t> length;
  std::optional<std::string> unreadable;  // the first line that could not be read
  bool split = false;                     // another header began within a line
};

bool FrameReader::fill() {
  if (next_ < end_) return true;
  if (failed_ || ended_) return false;
  const std::ptrdiff_t got = source_.read(buffer_);
  failed_ = got < 0;
  ended_ = got == 0;
  if (got <= 0) return false;
  next_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

FrameReader::HeaderLine FrameReader::header_line() {
  HeaderLine line;
  std::size_t length = 0;  // of the whole line, which `text` may hold only the start of
  if (seeded_) {
    line.text = CONTENT_LENGTH;
    length = CONTENT_LENGTH.size();
    seeded_ = false;
  }
  for (std::size_t matched = 0;;) {
    if (!fill()) {
      line.ended = true;
      return line;
    }
    const char byte = static_cast<char>(buffer_[next_++]);
    if (byte == '\n') {
      if (!line.text.empty() && line.text.back() == '\r' && line.text.size() == length) line.text.pop_back();
      return line;
    }
    ++length;
    if (line.text.size() < LONGEST_HEADER) line.text.push_back(byte);
    matched = matched_after(matched, byte);
    if (matched < CONTENT_LENGTH.size()) continue;
    matched = 0;
    if (length == CONTENT_LENGTH.size()) continue;  // at the line's start, as a header stands
    // A message's header within the line (most often right behind a body
    // longer than its length said): what came before it is a line of its own.
    line.text.resize(std::min(line.text.size(), length - CONTENT_LENGTH.size()));
    line.split = true;
    seeded_ = true;
    return line;
  }
}

bool FrameReader::read_block(Block& block) {
  for (bool begun = false;;) {
    HeaderLine line = header_line();
    if (line.ended) return false;
    if (line.text.empty() && !line.split) {
      if (begun) return true;
      continue;  // blank lines between messages are passed over
    }
    begun = true;
    const std::size_t colon = line.text.find(':');
    const std::string_view name = std::string_view(line.text).substr(0, colon);
    if (line.split || colon == std::string::npos || !is_token(name)) {
      if (!block.unreadable) block.unreadable = std::move(line.text);
      if (!line.split) continue;
      block.split = true;
      return true;
    }
    if (!is_content_length(name)) continue;  // another header: Content-Type says what the protocol already does
    if (const std::optional<std::uint64_t> length = length_of(std::string_view(line.text).substr(colon + 1))) {
      block.length = length;
    } else if (!block.unreadable) {
      block.unreadable = std::move(line.text);
    }
  }
}

bool FrameReader::find_content_length() {
  for (std::size_t matched = 0; matched < CONTENT_LENGTH.size();) {
    if (!fill()) return false;
    matched = matched_after(matched, static_cast<char>(buffer_[next_++]));
  }
  seeded_ = true;
  return true;
}

bool FrameReader::skip(std::uint64_t count) {
  while (count != 0) {
    if (!fill()) return false;
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - next_));
    next_ += taken;
    count -= taken;
  }
  return true;
}

bool FrameReader::take(std::size_t count, std::string& body) {
  body.clear();
  body.reserve(count);
  while (body.size() < count) {
    if (!fill()) return false;
    const std::size_t taken = std::min(count - body.size(), end_ - next_);
    body.append(reinterpret_cast<const char*>(buffer_.data() + next_), taken);
    next_ += taken;
  }
  return true;
}

Frame FrameReader::end() const { return {failed_ ? Frame::Kind::failed : Frame::Kind::ended, {}, {}}; }

Frame FrameReader::finish_block(Block& block) {
  const bool has_body = block.length && !block.split;
  if (has_body && *block.length > LONGEST_MESSAGE) {
    unread_ = *block.length;
    return {Frame::Kind::unreadable, {}, "a message over 64 MiB is refused"};
  }
  if (block.unreadable || !has_body) {
    unread_ = has_body ? *block.length : 0;
    resync_ = !has_body && !seeded_;
    if (!block.unreadable) return {Frame::Kind::unreadable, {}, "a header with no Content-Length"};
    std::string shown = tools::escaped(std::string_view(*block.unreadable).substr(0, SHOWN));
    return {Frame::Kind::unreadable, {}, "a header line that cannot be read: '" + shown + "'"};
  }
  Frame frame{Frame::Kind::message, {}, {}};
  if (!take(static_cast<std::size_t>(*block.length), frame.body)) return end();
  return frame;
}

Frame FrameReader::next() {
  // The body of a message refused is passed over only now, once its refusal has gone out.
  if (unread_ != 0 && !skip(std::exchange(unread_, 0))) return end();
  if (resync_) {
    resync_ = false;
    if (!find_content_length()) return end();
  }
  Block block;
  if (!read_block(block)) return end();
  return finish_block(block);
}

std::string Body::joined() const {
  std::string text;
  text.reserve(size);
  write([&](std::string_view piece) { text += piece; });
  return text;
}

void send_text(const std::function<void(const Body&)>& send, const std::string& text) {
  send({text.size(), [&](const Put& put) { put(text); }});
}

void send_made(const std::function<void(const Body&)>& send, const std::function<void(const Put&)>& produce) {
  std::string held;
  std::size_t size = 0;
  bool too_long = false;
  produce([&](std::string_view piece) {
    size += piece.size();
    too_long = too_long || size > HELD_MOST;
    if (too_long) {
      std::string().swap(held);  // counted from here on, no longer kept
    } else {
      held += piece;
    }
  });
  if (!too_long) {
    send_text(send, held);
  } else {
    send({size, produce});
  }
}

std::string header_for(std::size_t size) { return "Content-Length: " + std::to_string(size) + "\r\n\r\n"; }

}  // namespace triplet::lsp
