// The whole run on any source through the fake platform: it completes, and the
// code file is the header line, CR LF and three bytes for each line delivered,
// byte for byte as the plain reading of the rules makes them.
#include <cstdint>
#include <cstdlib>

#include "support/fake_platform.h"
#include "support/reference_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const triplet::testing::Bytes source(data, data + size);
  const bool device = size > 0 && data[0] % 2 == 1;
  triplet::testing::FakePlatform platform;
  platform.add_file("in", source);
  if (device) {
    platform.add_device("out");
  } else {
    platform.add_file("out", {});
  }
  if (triplet::testing::run_translator(platform, {"in", "out"}) != 0) std::abort();

  const std::vector<std::string> lines = triplet::testing::reference_lines(source);
  const triplet::testing::Bytes& code = platform.file("out");
  if (code.size() != lines.front().size() + 2 + 3 * (lines.size() - 1)) std::abort();
  if (code != triplet::testing::reference_run(source, device).code) std::abort();
  return 0;
}
