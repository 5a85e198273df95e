// Reading a code file back: the listing of its records, or a source that
// gives it, each record read by the library. Built on the public header alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "triplet/triplet.h"

namespace triplet::dump {

// What the default listing says of `reading`, appended to `out`.
void append_description(const RecordReading& reading, std::string& out);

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
