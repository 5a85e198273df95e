// triplet-lsp's framing on any bytes: the reader never crashes and always
// ends; what it gives does not depend on how the input's reads are cut; a
// stream of well-formed messages comes back body for body; and after any
// bytes that name no Content-Length and end within a line, a well-formed
// message is still found.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "transport.h"
#include "triplet/triplet.h"

namespace {

using triplet::lsp::Frame;

// Bytes in memory, given at most `most` at a time.
class CutSource final : public triplet::ByteSource {
 public:
  CutSource(std::string_view bytes, std::size_t most) : bytes_(bytes), most_(most) {}
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    const std::size_t moved = std::min({into.size(), bytes_.size(), most_});
    std::copy_n(bytes_.begin(), moved, into.begin());
    bytes_.remove_prefix(moved);
    return static_cast<std::ptrdiff_t>(moved);
  }

 private:
  std::string_view bytes_;
  std::size_t most_;
};

struct Seen {
  std::vector<Frame::Kind> kinds;
  std::vector<std::string> bodies;
  bool operator==(const Seen&) const = default;
};

Seen frames_of(std::string_view input, std::size_t most) {
  CutSource source(input, most);
  std::vector<std::uint8_t> buffer(most);
  triplet::lsp::FrameReader reader(source, buffer);
  Seen seen;
  for (;;) {
    Frame frame = reader.next();
    seen.kinds.push_back(frame.kind);
    if (frame.kind == Frame::Kind::ended || frame.kind == Frame::Kind::failed) return seen;
    if (frame.kind == Frame::Kind::message) seen.bodies.push_back(std::move(frame.body));
  }
}

std::string framed(std::string_view body, bool with_type) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (with_type) message += "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n";
  return message + "\r\n" + std::string(body);
}

bool names_content_length(std::string_view bytes) {
  std::string lower(bytes);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("content-length") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Any bytes: the same frames, a byte a read or many.
  if (frames_of(input, 1) != frames_of(input, 4096)) std::abort();

  // The input's pieces between 0xFF bytes, each framed as a client frames it.
  std::vector<std::string> bodies;
  std::string stream;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\xff', start), input.size());
    bodies.emplace_back(input.substr(start, end - start));
    stream += framed(bodies.back(), bodies.size() % 2 == 0);
    start = end + 1;
  }
  if (frames_of(stream, 7).bodies != bodies) std::abort();

  // The input as bytes in front of a message: where they name no
  // Content-Length and end within a line, the message is found behind them.
  if (!input.empty() && input.back() != '\n' && !names_content_length(input)) {
    const Seen seen = frames_of(std::string(input) + framed("{}", false), 4096);
    if (seen.bodies.empty() || seen.bodies.back() != "{}") std::abort();
  }
  return 0;
}
