// The library's API against the run over the scripted platform and the plain
// reading of the rules: the same bytes, the same lines, the same records.
#include "triplet/triplet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"

namespace triplet {
namespace {

using testing::Bytes;
using testing::bytes_of;

std::vector<Bytes> sources() {
  std::string many = "a header line\r\n";
  for (int line = 0; line < 300; ++line) many += (line % 2 == 0 ? "add " : "x #") + std::to_string(line) + " 7\r\n";
  return {{},
          bytes_of("hdr"),
          bytes_of("demo 1\r\nadd 5 #7\r\nsub #255\r\n"),
          bytes_of("h\r\nab\x1a" "cd\r\nmov 1 2\r\n"),
          bytes_of("unix\nline ends\nonly\n"),
          bytes_of(std::string(300, 'h') + "\r\n" + std::string(270, 'a') + "\r\ngoto 3"),
          bytes_of(many)};
}

// What the program writes for `source`, read from standard input into a file.
Bytes code_of_a_run(const Bytes& source) {
  testing::FakePlatform platform;
  platform.set_standard_input(source);
  platform.set_standard_output(testing::StreamKind::file);
  EXPECT_EQ(testing::run_translator(platform, {}), 0);
  return platform.standard_output();
}

TEST(Library, TranslatesInMemoryAsARunDoes) {
  for (const Bytes& source : sources()) {
    const Bytes want = code_of_a_run(source);
    EXPECT_EQ(want, testing::reference_run(source, false).code);
    Bytes code(want.size() + 8, 0xEE);
    ASSERT_EQ(translate(source, code), want.size());
    EXPECT_EQ(Bytes(code.begin(), code.begin() + static_cast<long>(want.size())), want);
    EXPECT_EQ(code.back(), 0xEE);  // nothing past the code file's end
  }
}

TEST(Library, ASpanTooShortGetsTheCodeFilesStartAndItsWholeSize) {
  const Bytes source = sources().back();
  const Bytes want = code_of_a_run(source);
  EXPECT_EQ(translate(source, {}), want.size());
  ASSERT_GT(want.size(), 900U);
  for (const std::size_t room : {1U, 127U, 128U, 129U, 900U}) {
    Bytes code(room, 0);
    EXPECT_EQ(translate(source, code), want.size()) << room;
    EXPECT_EQ(code, Bytes(want.begin(), want.begin() + static_cast<long>(room))) << room;
  }
}

TEST(Library, SourceLinesAreTheLinesARunReads) {
  for (const Bytes& source : sources()) {
    std::vector<std::string> lines;
    SourceLines reader(source);
    std::span<const std::uint8_t> line;
    while (reader.next(line)) lines.emplace_back(line.begin(), line.end());
    EXPECT_EQ(lines, testing::reference_lines(source));
    EXPECT_FALSE(reader.next(line));  // and it stays at the end
  }
}

TEST(Library, TranslateLineCarriesTheValuesFromLineToLine) {
  EncoderState state;
  testing::ReferenceState reference;
  for (const std::string& line : std::vector<std::string>{"add 5 #7", "sub #255", "", "x 1", "mov 300 ##5", std::string(270, 'a')}) {
    const CodeRecord got = translate_line(bytes_of(line), state);
    const std::string kept = line.substr(0, 255);
    EXPECT_EQ(got, testing::reference_record(kept, reference)) << line;
    EXPECT_EQ(state.operation_code, reference.operation_code) << line;
    EXPECT_EQ(state.operand2, reference.operand2) << line;
  }
}

}  // namespace
}  // namespace triplet
