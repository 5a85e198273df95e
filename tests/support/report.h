// The failure report as a test expects it, written out plainly: "Runtime
// error ", the code in three digits, " at ", the site's location, "." CR LF.
// Header-only, so that the tests of the built program can use it too.
#pragma once

#include <string>

#include "app/translation_run.h"

namespace triplet::testing {

// Sites are located at 0000:0001 to 0000:0009, in run order.
inline std::string site_text(app::CheckSite site) { return "0000:000" + std::to_string(static_cast<int>(site)); }

inline std::string report(int code, app::CheckSite site) {
  std::string digits = std::to_string(code);
  digits.insert(0, 3 - digits.size(), '0');
  return "Runtime error " + digits + " at " + site_text(site) + ".\r\n";
}

}  // namespace triplet::testing
