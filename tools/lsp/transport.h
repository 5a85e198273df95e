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

// A message's body as it goes out: its size, then its bytes, handed to a
// writer's `put` in pieces.
using Put = std::function<void(std::string_view)>;
struct Body {
  std::size_t size = 0;
  std::function<void(const Put&)> write;
  // The whole body at once, for a reader that wants it so.
  [[nodiscard]] std::string joined() const;
};

// The longest body held whole before it goes out.
inline constexpr std::size_t HELD_MOST = std::size_t{8} << 20;

// Sends the body that `produce` makes. One of at most HELD_MOST bytes is
// held and sent; a longer one is made once to count its bytes and again as
// it is written, so that memory stays flat for an answer of any size.
void send_made(const std::function<void(const Body&)>& send, const std::function<void(const Put&)>& produce);
// Sends a body held in `text`.
void send_text(const std::function<void(const Body&)>& send, const std::string& text);

// The header for a body of `size` bytes.
std::string header_for(std::size_t size);

}  // namespace triplet::lsp
