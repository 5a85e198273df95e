// What the translator will silently do with a source: findings a line, in
// the form compilers use, and the listing of every line with its record.
// Built on the library's public header alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "triplet/triplet.h"

namespace triplet::lint {

// Where a finding stands, as editors count lines (CR, LF and CR LF each
// end one), and as the translator does (only CR ends one, an LF is data),
// and what it is called.
struct FindingPlace {
  std::uint64_t line = 0;    // the editor's line, from 1
  std::uint64_t column = 0;  // from 1, in bytes from that line's start
  std::uint64_t character_column = 0;  // the same in characters of UTF-8 (any other byte one character)
  std::uint64_t source_line = 0;       // the translator's line, from 1: the header line is line 1
  std::uint64_t source_column = 0;     // from 1, in bytes of that line
  std::string_view name;
};
// A finding: where it stands, and what it says.
struct Finding : FindingPlace {
  std::string message;  // what the translator will do
};

// A line of the listing: the header line (no record) or an instruction line.
struct Listed {
  std::uint64_t line;         // where it starts, in the editor's lines
  std::uint64_t source_line;  // the translator's line
  bool header;
  std::uint64_t code_offset;  // where its record, or for the header the code file, begins
  CodeRecord record;
  std::span<const std::uint8_t> text;  // the line as the run reads it
};

// The names a finding may have, each with what it says in one line.
struct Check {
  std::string_view name;
  std::string_view summary;
};
std::span<const Check> checks();

namespace detail {
// Whether a line that no check can find anything in is known as such first
// (as the lint runs), or every line goes through every check: the fuzzers
// hold both ways to the same findings.
inline bool clean_lines_first = true;
}  // namespace detail

// The mnemonic a first field that is none most likely means: one that
// matches it but for case, else one a letter away (a letter changed, added
// or left out, or two neighbours swapped); none where none does.
std::optional<std::string_view> mnemonic_meant(std::string_view field);

// Reads the source from `source` with the library's line reader, as a run
// reads it, and hands each finding to `found` (a line at a time, in the order
// of their columns) and each line to `listed` when it is given. `wanted` says
// whether a kind of finding is asked for: where lf-line-ends is, it stands
// for the lone LFs of the header line it is about. False when a read of the
// source failed; what was read before is linted all the same.
bool lint(ByteSource& source, const std::function<void(const Finding&)>& found,
          const std::function<void(const Listed&)>& listed = {},
          const std::function<bool(std::string_view)>& wanted = {});
// The same for a source held in memory.
void lint(std::span<const std::uint8_t> source, const std::function<void(const Finding&)>& found,
          const std::function<void(const Listed&)>& listed = {},
          const std::function<bool(std::string_view)>& wanted = {});

// Where a lint of part of a source held in memory starts: a place that its
// translation passes behind a line that a CR ends (or the start, the
// default place), and the editor's line that starts there.
struct LintFrom {
  LinePlace place;
  std::uint64_t editor_line = 1;
};
// Lints the lines of `source` from `from` on, giving the findings that a
// lint of all of it gives there, up to the line numbered `stop` (not linted
// itself), or, where none is given, to the end of the text and what follows it.
void lint_lines(std::span<const std::uint8_t> source, const LintFrom& from, std::optional<std::uint64_t> stop,
                const std::function<void(const Finding&)>& found,
                const std::function<bool(std::string_view)>& wanted = {});

}  // namespace triplet::lint
