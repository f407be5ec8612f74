// The error kind of gathered caption layout failures: callers test the kind, never the text.
#pragma once

#include <string>

#include "base/error.h"

namespace zuvo {

inline Error caption_layout_error(std::string message) {
  return Error(std::move(message), ErrorKind::caption_layout);
}

inline bool is_caption_layout_error(const Error& error) { return error.kind() == ErrorKind::caption_layout; }

// The debugging form: CaptionLayoutError("message"), the message quoted as caption text is.
std::string caption_layout_error_debug_form(const Error& error);

}  // namespace zuvo
