/*
 * Opens and closes the source, whose state turns readable only after every check has passed.
 */
#include "source_stream.h"

namespace triplet::inline v1::textio {

void SourceStream::open_for_reading() {
  if (!may_open()) return;
  if (is_open()) close_stream();
  start_reading(false);
  if (!open_handle(false)) return;
  if (owns_handle_ && opened_.known && opened_.directory) {
    release_handle();
    context_->leave_pending(ACCESS_DENIED);
    return;
  }
  // Called a second time because only the finished open tells whether the handle is a terminal.
  start_reading(opened_.known && opened_.terminal);
  state_ = State::open_for_reading;
}

void SourceStream::close_stream() {
  if (may_close()) release_handle();
}

}  // namespace triplet::inline v1::textio
