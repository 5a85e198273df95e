// A second, plain reading of the translator's rules, byte by byte, written
// apart from the program so that tests and fuzzers can check one against the
// other: the line rules with 128-byte reads, the field split, the numerals, and
// where each system call of a run falls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/translation_run.h"
#include "support/fake_platform.h"

namespace triplet::testing {

struct ReferenceState {
  std::uint16_t operation_code = 0;
  std::uint8_t operand1 = 0;
  std::uint8_t operand2 = 0;
};

// The record of one instruction line; updates `state`.
std::array<std::uint8_t, 3> reference_record(const std::string& line, ReferenceState& state);

// The lines a run reads: the header line, then one after each end test that
// is false.
std::vector<std::string> reference_lines(const Bytes& source);

// How many reads a stream has made after each of its operations when a run
// reads `source` (the header line, then an end test and a line while the end
// test is false), the reads bringing at most the `read_sizes` in turn.
std::vector<std::size_t> reference_reads(const Bytes& source, const std::vector<std::size_t>& read_sizes);

// One read call of a clean run: the check site that follows it, and how many
// code bytes had been handed to the code stream before its operation began.
struct ReferenceRead {
  app::CheckSite site;
  std::size_t code_before;
};

// One write call of a clean run: the code bytes [from, to) it carries, where
// the text being written when it was made ends, and the check site after it.
struct ReferenceWrite {
  std::size_t from;
  std::size_t to;
  std::size_t text_end;
  app::CheckSite site;
};

struct ReferenceRun {
  Bytes code;
  std::vector<ReferenceRead> reads;
  std::vector<ReferenceWrite> writes;
};

// A clean run over `source`, its code stream a device or a file.
ReferenceRun reference_run(const Bytes& source, bool device);

}  // namespace triplet::testing
