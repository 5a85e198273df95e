/*
 * Turns a bound name into a handle and gives the handle back. Binding comes first, or may_open
 * refuses; open_handle then leaves state_ closed, and the caller marks the stream open once it
 * accepts the handle. Failures go to the shared context.
 */
#include "text_stream.h"

namespace triplet::inline v1::textio {

void TextStream::bind_name(const char* name) {
  name_ = name == nullptr ? "" : name;
  state_ = State::closed;
  owns_handle_ = false;
}

HandleInfo TextStream::target(bool for_writing) const {
  Platform& platform = context_->calls().platform();
  if (names_standard_stream()) {
    return platform.query_handle(for_writing ? Platform::STANDARD_OUTPUT : Platform::STANDARD_INPUT);
  }
  return platform.query_name(name_);
}

bool TextStream::may_open() {
  if (state_ != State::never_bound) return true;
  context_->leave_pending(NOT_BOUND);
  return false;
}

bool TextStream::open_handle(bool for_writing) {
  opened_ = {};
  state_ = State::closed;
  if (names_standard_stream()) {
    handle_ = for_writing ? Platform::STANDARD_OUTPUT : Platform::STANDARD_INPUT;
    owns_handle_ = false;
  } else {
    const CallOutcome opened =
        context_->calls().open(name_, for_writing ? FailedCall::create_code : FailedCall::open_source);
    // No failure code is left here, so a caller must go by the false result, not by the pending
    // code.
    if (opened.interrupted) return false;
    if (opened.failure != 0) {
      context_->leave_pending(opened.failure);
      return false;
    }
    handle_ = static_cast<int>(opened.value);
    owns_handle_ = true;
  }
  opened_ = context_->calls().platform().query_handle(handle_);
  return true;
}

bool TextStream::may_close() {
  if (is_open()) return true;
  context_->leave_pending(NOT_OPEN);
  return false;
}

void TextStream::release_handle() {
  if (owns_handle_) {
    const std::uint16_t failure = context_->calls().close(handle_);
    // Storing 0 would erase a failure already pending from an earlier step. Even a failed close
    // leaves the stream closed and the handle unowned.
    if (failure != 0) context_->leave_pending(failure);
  }
  owns_handle_ = false;
  state_ = State::closed;
}

}  // namespace triplet::inline v1::textio
