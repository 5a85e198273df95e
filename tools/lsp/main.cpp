// triplet-lsp: a language server for triplet's sources, over standard input
// and output: JSON-RPC 2.0 messages, each behind a Content-Length header, as
// the Language Server Protocol frames them. It ends with 0 at `exit` after
// `shutdown`, with 1 at an `exit` before it or at the end of its input, and
// with 2 where its input cannot be read or its output cannot be written.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "checked_output.h"
#include "server.h"
#include "tool_io.h"
#include "tool_run.h"

namespace {

constexpr const char* PROGRAM = "triplet-lsp";
// The longest message taken: longer ones are passed over unread.
constexpr std::size_t LONGEST_MESSAGE = std::size_t{64} << 20;

// Standard input, a byte at a time from a buffer of its own.
class Input {
 public:
  Input() : source_("", triplet::tools::input_buffer()) {}
  // The next byte, or none at the end of the input or after a failed read.
  std::optional<char> next() {
    if (next_ == end_) {
      const long got = source_.read(buffer_);
      failed_ = got < 0;
      if (got <= 0) return std::nullopt;
      next_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    return static_cast<char>(buffer_[next_++]);
  }
  // A header line without its CR LF (an LF alone ends one too); none at the end.
  std::optional<std::string> header_line() {
    std::string line;
    for (std::optional<char> byte; (byte = next());) {
      if (*byte == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (line.size() < 1024) line.push_back(*byte);  // a header is short: the rest is passed over
    }
    return std::nullopt;
  }
  // `count` bytes, into `body` or, with no body, passed over; false at the end.
  bool take(std::size_t count, std::string* body) {
    for (std::size_t taken = 0; taken < count; ++taken) {
      const std::optional<char> byte = next();
      if (!byte) return false;
      if (body != nullptr) body->push_back(*byte);
    }
    return true;
  }

  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] int error() const { return source_.error(); }

 private:
  triplet::FileSource source_;
  bool failed_ = false;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
};

// One message's header: its length, where it says one.
struct Header {
  bool ended = false;  // the input ended
  std::optional<std::size_t> length;
};

Header read_header(Input& input) {
  Header header;
  for (;;) {
    const std::optional<std::string> line = input.header_line();
    if (!line) return {.ended = true, .length = std::nullopt};
    if (line->empty()) return header;
    constexpr std::string_view NAME = "content-length:";
    std::string lower(line->substr(0, NAME.size()));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != NAME) continue;
    std::size_t length = 0;
    bool digits = false;
    for (const char c : line->substr(NAME.size())) {
      if (c == ' ' || c == '\t') continue;
      if (c < '0' || c > '9' || length > LONGEST_MESSAGE) {
        digits = false;
        break;
      }
      length = length * 10 + static_cast<std::size_t>(c - '0');
      digits = true;
    }
    if (digits) header.length = length;
  }
}

// Writes each message behind its header, at once: the client waits for it.
void write_message(triplet::tools::CheckedOutput& out, std::string_view body) {
  out.put("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  out.put(body);
  out.flush();
}

// How the input's end ends the server: 1 at its end, 2 with one message
// where a read of it failed.
int input_ended(const Input& input) {
  if (!input.failed()) return 1;
  std::fprintf(stderr, "%s: standard input: %s\n", PROGRAM, std::strerror(input.error()));
  return 2;
}

int serve(triplet::tools::CheckedOutput& out) {
  Input input;
  triplet::lsp::Server server([&](std::string_view body) { write_message(out, body); });
  for (;;) {
    const Header header = read_header(input);
    if (header.ended) return input_ended(input);
    if (!header.length || *header.length > LONGEST_MESSAGE) {
      if (header.length && !input.take(*header.length, nullptr)) return input_ended(input);
      server.refuse(triplet::lsp::INVALID_REQUEST,
                    header.length ? "a message over 64 MiB is refused" : "a header with no Content-Length");
      continue;
    }
    std::string body;
    if (!input.take(*header.length, &body)) return input_ended(input);
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      server.refuse(triplet::lsp::PARSE_ERROR, "the message is no JSON");
      continue;
    }
    if (const std::optional<int> status = server.handle(message)) return *status;
  }
}

}  // namespace

int main(int argc, char** argv) {
  triplet::tools::use_binary_standard_streams();
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    return triplet::tools::run_tool(PROGRAM, [](triplet::tools::CheckedOutput& out) {
      return triplet::tools::show_version(out, PROGRAM);
    });
  }
  if (argc > 1) return triplet::tools::usage_error(PROGRAM, "no options but --version; it speaks LSP on its standard streams");
  return triplet::tools::run_tool(PROGRAM, serve);
}
