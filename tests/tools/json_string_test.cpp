// A JSON string written straight behind a row is the one the JSON library
// writes: the quick way for printable ASCII, the library's for the rest;
// and so is a whole value written without the library's dump.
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

TEST(JsonString, AValueIsWhatTheLibraryDumps) {
  const std::vector<nlohmann::json> values{
      nlohmann::json::parse(R"({"range":{"start":{"line":3,"character":0},"end":{"line":3,"character":1}},)"
                            R"("code":"tab","message":"a \"tab\"\t\u00e9","severity":2})"),
      nlohmann::json::parse(R"({"data":[1.5,-0,1e5,2.0e-3,-7,18446744073709551615,-9223372036854775808,)"
                            R"(12345678901234567890123],"z":null,"a":[true,false,{},[]],"":"\u0001"})"),
      nlohmann::json::parse(R"([])"),
      nlohmann::json::parse(R"("\\")"),
      nlohmann::json::parse(R"(0)"),
  };
  for (const nlohmann::json& value : values) {
    std::string written = "behind ";
    append_json(written, value);
    EXPECT_EQ(written, "behind " + json_dump(value)) << json_dump(value);
  }
}

}  // namespace
}  // namespace triplet::tools
