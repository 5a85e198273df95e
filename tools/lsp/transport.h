// The protocol's framing: each message is a header block (lines that end
// with CR LF, the last one empty) with a Content-Length, then that many
// bytes of body. The reader always finds the next message: a header it
// cannot read is reported once, and its body passed over by its length
// where one was given, or else up to the next Content-Length it can read.
// A message over LONGEST_MESSAGE is passed over unread, in bulk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "triplet/triplet.h"

namespace triplet::lsp {

inline constexpr std::size_t LONGEST_MESSAGE = std::size_t{64} << 20;

struct Frame {
  enum class Kind : std::uint8_t {
    message,     // `body` holds it
    unreadable,  // a header block that could not be read, or a message too long: `why` says which
    ended,       // the input ended
    failed,      // a read of the input failed
  };
  Kind kind = Kind::ended;
  std::string body;
  std::string why;
};

class FrameReader {
 public:
  // Reads from `source` through `buffer`, which both must outlive the reader.
  FrameReader(ByteSource& source, std::span<std::uint8_t> buffer) : source_(source), buffer_(buffer) {}

  Frame next();
  // The failed read's error number, once next() gave `failed`.
  [[nodiscard]] int error() const { return source_.error(); }

 private:
  // One header line without its line end, kept up to a length no header
  // reaches; `split` where it ended at a Content-Length that stands within it.
  struct HeaderLine {
    std::string text;
    bool ended = false;  // the input ended first
    bool split = false;
  };
  struct Block;
  HeaderLine header_line();
  bool read_block(Block& block);
  bool find_content_length();
  bool skip(std::uint64_t count);
  bool take(std::size_t count, std::string& body);
  bool fill();
  Frame finish_block(Block& block);
  [[nodiscard]] Frame end() const;

  ByteSource& source_;
  std::span<std::uint8_t> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
  bool ended_ = false;
  std::uint64_t unread_ = 0;  // a refused message's body, still to pass over
  bool resync_ = false;  // the last block gave no length: look for the next one
  bool seeded_ = false;  // "Content-Length:" was just read: the next line begins with it
};

// A message's text as it goes out, in pieces that never move once written,
// so that a long answer takes its own size and no more.
class MessageText {
 public:
  MessageText() = default;
  explicit MessageText(std::string text);
  void append(std::string_view bytes);
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const std::vector<std::string>& pieces() const { return pieces_; }
  // The whole text at once, for a reader that wants it so.
  [[nodiscard]] std::string joined() const;

  static constexpr std::size_t PIECE = std::size_t{1} << 20;

 private:
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
};

// The header for a body of `size` bytes.
std::string header_for(std::size_t size);

}  // namespace triplet::lsp
