/*
 * Wraps the error's quoted single-line message in "CaptionLayoutError(...)", without testing its
 * kind.
 */
#include "captions/caption_layout_error.h"

#include "captions/quoted_caption_text.h"

namespace zuvo {

std::string caption_layout_error_debug_form(const Error& error) {
  return "CaptionLayoutError(" + quoted_caption_text(error.single_line()) + ")";
}

}  // namespace zuvo
