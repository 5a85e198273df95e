// The one obvious mending of a finding, where it has one: a mnemonic one
// letter off or in the wrong case, a tab for a space, a fourth field left
// out. Each is judged on the whole line as the editor holds it, not on the
// 255 bytes a run reads of it, and its title says what it does to the code
// file: the line's record, and how many later records change with the
// values it carries on. A fix that would change what it says it keeps is
// not offered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "triplet/triplet.h"

namespace triplet::lsp {

// A finding the client asks a fix for: its kind, and the byte it names.
struct Asked {
  std::string_view code;
  std::size_t offset;
};

// A fix: its title, and the document's bytes from `from` up to `to` replaced by `with`.
struct QuickFix {
  std::size_t asked;  // which of the findings asked it is for
  std::string title;
  std::size_t from;
  std::size_t to;
  std::string with;
};

// The fixes for `asked`, in their order, with one reading of `text` from
// `from`, a place in front of every line asked of that a reading of `text`
// passes: the time taken is that of the lines from there up to the last
// one asked of, or up to where the values a fix carries on are set anew.
std::vector<QuickFix> quick_fixes(std::string_view text, const std::vector<Asked>& asked, const DocumentPlace& from = {});

// The document offset just past a line's bytes, before its line end.
std::size_t text_end_of(const Line& line);
// Whether `offset`, at or past the line's start, stands within the line or
// its line end (the text's end counts as the last line's).
bool holds(const Line& line, std::size_t offset);
// A record as the server shows it: "02 06 08".
std::string hex_of(const CodeRecord& record);

}  // namespace triplet::lsp
