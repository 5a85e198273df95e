// Reading a code file back: what source line each record can come from.
// Built on the library's public header alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "triplet/triplet.h"

namespace triplet::dump {

enum class Form : std::uint8_t { plain, marked, empty };

// One way a line can give a record: a mnemonic, or none (the code carried
// from the record before), and each operand's form and value.
struct Reading {
  bool carried_code = false;   // no mnemonic: the code of the record before, plus the operands'
  std::uint8_t mnemonic = 0;   // when not carried_code: its place in mnemonics()
  std::uint16_t base_code = 0; // the mnemonic's, or the carried code of the record before
  Form first = Form::plain;
  Form second = Form::empty;
  std::uint8_t value1 = 0;
  std::uint8_t value2 = 0;     // for an empty second operand: the value carried
  int readings = 0;            // how many readings the bytes allow in all

  // False when no line can give the record's operation code.
  [[nodiscard]] bool found() const { return readings != 0; }
};

// The simplest reading of `record` after a run has reached `before`: a
// mnemonic before a carried code, plain and empty operands before marked
// ones, and the mnemonics in the order of the operation table. Not found
// when no line can give the record's operation code.
Reading read_record(const CodeRecord& record, const EncoderState& before);

// The state a run reaches with the line that gives `reading`.
EncoderState state_after(const Reading& reading);

// The source line that gives `reading`, followed by `line_end` (at most two
// bytes): appended to `out`.
void append_line(const Reading& reading, std::string& out, std::string_view line_end = {});

// What the default listing says of `reading`, appended to `out`.
void append_description(const Reading& reading, std::string& out);

// How reading a code file ended: why no source can give its bytes (which
// record, or the header line, and what is wrong), or nothing when every
// record has a reading; and whether a read of the code file failed, which
// ends the reading where it stands.
struct CodeReadEnd {
  std::optional<std::string> problem;
  bool read_failed = false;
};

// Lists the code file read from `code`: the header, then every record with
// its reading; or with `source`, writes a source, in CR LF lines, that
// translates into the very same bytes. What it writes goes to `put` as it
// is made, in pieces of at most a few kilobytes, so memory stays flat for any
// code file.
CodeReadEnd read_code(ByteSource& code, bool source, const std::function<void(std::string_view)>& put);

// The same for a code file held in memory, written into `out`.
std::optional<std::string> read_code(std::span<const std::uint8_t> code, bool source, std::string& out);

}  // namespace triplet::dump
