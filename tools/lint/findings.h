// What the translator will silently do with a source: findings a line, in
// the form compilers use, and the listing of every line with its record.
// Built on the library's public header alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "triplet/triplet.h"

namespace triplet::lint {

struct Finding {
  std::size_t line;     // from 1, the header line being line 1
  std::size_t column;   // from 1, in bytes
  std::string_view name;
  std::string message;  // what the translator will do
};

// A line of the listing: the header line (no record) or an instruction line.
struct Listed {
  std::size_t line;
  bool header;
  std::size_t code_offset;  // where its record, or for the header the code file, begins
  CodeRecord record;
  std::span<const std::uint8_t> text;  // the line as the run reads it
};

// The names a finding may have, each with what it says in one line.
struct Check {
  std::string_view name;
  std::string_view summary;
};
std::span<const Check> checks();

// Reads `source` by the rules of a run and hands each finding to `found`,
// and each line to `listed` when it is given.
void lint(std::span<const std::uint8_t> source, const std::function<void(const Finding&)>& found,
          const std::function<void(const Listed&)>& listed = {});

}  // namespace triplet::lint
