// BoundedText: a byte string of 0 to 255 bytes that lives inside its owner.
// Source lines, operand fields and texts written to a stream are all of this
// kind; nothing about them is ever allocated. A reader of lines holds one in
// its public state, so the public header has it.
#pragma once

#include "common/over_read.h"
#include "triplet/triplet.h"

namespace triplet::inline v1::common {

using ::triplet::detail::BoundedText;

}  // namespace triplet::inline v1::common
