// The library on any source: the in-memory translation gives the very bytes
// of the whole run over the scripted platform, however large or small the
// caller's buffer, and the lines it reads are the run's lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"
#include "triplet/triplet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const triplet::testing::Bytes source(data, data + size);
  triplet::testing::FakePlatform platform;
  platform.add_file("in", source);
  platform.add_file("out", {});
  if (triplet::testing::run_translator(platform, {"in", "out"}) != 0) std::abort();
  const triplet::testing::Bytes& want = platform.file("out");

  // A buffer of a size the input picks, from none to more than enough.
  const std::size_t room = size == 0 ? 0 : data[size - 1] * want.size() / 128;
  triplet::testing::Bytes code(room, 0);
  const triplet::Translation translation = triplet::translate(source, code);
  if (translation.size != want.size() || translation.fitted != (room >= want.size())) std::abort();
  if (!std::equal(code.begin(), code.begin() + static_cast<long>(std::min(room, want.size())), want.begin())) {
    std::abort();
  }

  std::vector<std::string> lines;
  triplet::SourceLines reader(source);
  while (const std::optional<triplet::Line> line = reader.next()) lines.emplace_back(line->text.begin(), line->text.end());
  if (lines != triplet::testing::reference_lines(source)) std::abort();
  return 0;
}
