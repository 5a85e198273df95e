// A JSON string written straight behind a row is the one the JSON library
// writes: the quick way for printable ASCII, the library's for the rest.
#include "json_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace triplet::tools {
namespace {

TEST(JsonString, IsWhatTheLibraryWrites) {
  const std::vector<std::string> texts{
      "",
      "a tab is no separator: it is a byte of its field",
      R"('7\x09' is no numeral)",
      "a \"quoted\" word and a \\ alone, at the \\",
      "\"",
      "a control byte \x01 and a tab \t",
      "\x7f",
      "caf\xc3\xa9",
      "no UTF-8: \xff\xfe",
  };
  for (const std::string& text : texts) {
    std::string written = "behind ";
    append_json_string(written, text);
    EXPECT_EQ(written, "behind " + json_dump(text)) << text;
  }
}

}  // namespace
}  // namespace triplet::tools
