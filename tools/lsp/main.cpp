// triplet-lsp: a language server for triplet's sources, over standard input
// and output: JSON-RPC 2.0 messages, each behind a Content-Length header, as
// the Language Server Protocol frames them. It ends with 0 at `exit` after
// `shutdown`, with 1 at an `exit` before it or at the end of its input, and
// with 2 where its input cannot be read or its output cannot be written.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "checked_output.h"
#include "server.h"
#include "tool_io.h"
#include "tool_run.h"
#include "transport.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr const char* PROGRAM = "triplet-lsp";

constexpr const char* USAGE =
    "Usage: triplet-lsp [--help | --version]\n"
    "A language server for triplet's sources: an editor starts it, and it speaks\n"
    "the Language Server Protocol on its standard input and output. It shows the\n"
    "findings of triplet-lint as one types, each line's record on hover, quick\n"
    "fixes, completion and formatting; it takes no options (man triplet-lsp).\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Exit status: 0 at exit after shutdown, 1 at an exit before it or at the end\n"
    "of its input, 2 where its input cannot be read or its output written.\n";

// Writes each message behind its header, at once: the client waits for it.
void write_message(triplet::tools::CheckedOutput& out, const triplet::lsp::Body& body) {
  out.put(triplet::lsp::header_for(body.size));
  body.write([&](std::string_view piece) { out.put(piece); });
  out.flush();
}

// Each large message makes and frees blocks of megabytes (its body, its
// values, the text of a document or an answer). glibc hands a block that
// large back to the system when it is freed, and the next message faults
// its pages in again: a sixth of an open of 10^6 lines, and of a code
// action for 20,000 diagnostics. Such blocks now come from the heap, which
// keeps what is freed for the next message (up to 64 MiB of it).
void keep_freed_blocks() {
#if defined(__GLIBC__)
  constexpr int FROM_THE_HEAP = 16 << 20;
  constexpr int KEPT = 64 << 20;
  mallopt(M_MMAP_THRESHOLD, FROM_THE_HEAP);
  mallopt(M_TRIM_THRESHOLD, KEPT);
#endif
}

int serve(triplet::tools::CheckedOutput& out) {
  keep_freed_blocks();
  triplet::FileSource input("", {});
  triplet::lsp::FrameReader frames(input, triplet::tools::input_buffer());
  triplet::lsp::Server server([&](const triplet::lsp::Body& body) { write_message(out, body); });
  for (;;) {
    triplet::lsp::Frame frame = frames.next();
    switch (frame.kind) {
      case triplet::lsp::Frame::Kind::ended:
        return 1;
      case triplet::lsp::Frame::Kind::failed:
        // The input's end as a failed read: 2, with one message.
        std::fprintf(stderr, "%s: standard input: %s\n", PROGRAM, std::strerror(frames.error()));
        return 2;
      case triplet::lsp::Frame::Kind::unreadable:
        server.refuse(triplet::lsp::INVALID_REQUEST, frame.why);
        break;
      case triplet::lsp::Frame::Kind::message:
        if (const std::optional<int> status = server.receive(frame.body)) return *status;
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  triplet::tools::use_binary_standard_streams();
  triplet::hold_closed_standard_handles();
  const bool one_argument = argc == 2;
  if (one_argument && std::strcmp(argv[1], "--version") == 0) {
    return triplet::tools::run_tool(PROGRAM, [](triplet::tools::CheckedOutput& out) {
      return triplet::tools::show_version(out, PROGRAM);
    });
  }
  if (one_argument && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return triplet::tools::run_tool(PROGRAM, [](triplet::tools::CheckedOutput& out) {
      return triplet::tools::show(out, USAGE);
    });
  }
  if (argc > 1) {
    return triplet::tools::usage_error(PROGRAM, "no options but --help and --version, one at a time; "
                                                "it speaks LSP on its standard streams");
  }
  return triplet::tools::run_tool(PROGRAM, serve);
}
