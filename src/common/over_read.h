// How far the fast scans read past the bytes they count: the public
// header's reader of lines is built of these sizes, so they are stated there,
// once, and named here for the code that scans.
#pragma once

#include <cstddef>

#include "triplet/triplet.h"

namespace triplet::inline v1::common {

using ::triplet::detail::FIELDS_PAST_END;
using ::triplet::detail::LONGEST_SHORT_FIELD;
using ::triplet::detail::OVER_READ;
using ::triplet::detail::SCAN_BLOCK;
using ::triplet::detail::SHORT_LINE;
using ::triplet::detail::SHORT_LINE_OVER_READ;

}  // namespace triplet::inline v1::common
