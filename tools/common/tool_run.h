// A companion's run, from its first step to its exit status: its output and
// its input's buffer in static storage, never on the stack; a failed write,
// a failed allocation or a stack that runs out end it with status 2 and one
// message, never with a signal or an abort.
#pragma once

#include <cstdio>
#include <cstring>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "checked_output.h"
#include "triplet/triplet.h"

namespace triplet::tools {

// Arranges that a memory fault (most often the stack running out), a
// failed allocation and an exception that nothing catches each end the tool
// with status 2 and one message as `program`.
void stop_on_faults(const char* program);
// That end for an exception nothing catches.
[[noreturn]] void stop_unexpectedly();

// The buffer a companion reads its input through: one, in static storage.
inline std::span<std::uint8_t> input_buffer() {
  static std::array<std::uint8_t, 1 << 13> buffer{};
  return buffer;
}

// The library's version as "1.0.0": the one that the companion runs with,
// as triplet::version() gives it.
struct VersionText {
  std::array<char, 40> text{};
  [[nodiscard]] std::string_view view() const { return text.data(); }
};
inline VersionText library_version() {
  const triplet::Version version = triplet::version();
  VersionText written;
  std::snprintf(written.text.data(), written.text.size(), "%d.%d.%d", version.major, version.minor, version.patch);
  return written;
}

// --version: "PROGRAM (triplet) 1.0.0" and a line end.
inline int show_version(CheckedOutput& out, std::string_view program) {
  out.put(program);
  out.put(" (triplet) ");
  out.put(library_version().view());
  out.put("\n");
  return 0;
}

// Runs `body` with the tool's checked output, finishes that output, and
// gives the exit status: the body's, or 2 with one message when the output
// could not be written (or memory ran out, which ends the tool at once).
template <class Body>
int run_tool(const char* program, Body body) {
  stop_on_faults(program);
  static StandardOutputSink sink;
  static CheckedOutput out(sink);
  try {
    const int status = body(out);
    out.finish();
    return status;
  } catch (const OutputFailed& failed) {
    std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(failed.error));
    return 2;
  } catch (...) {
    stop_unexpectedly();  // as the terminate handler would, but said here
  }
}

}  // namespace triplet::tools
