/*
 * Reads caption styles from parsed values or from text through the shared record reader for
 * CaptionStyle.
 */
#include "captions/caption_style.h"

namespace zuvo {

Result<CaptionStyle> caption_style_from_value(const Json& value) { return read_record<CaptionStyle>(value); }

Result<CaptionStyle> caption_style_from_json(std::string_view text) { return read_record_text<CaptionStyle>(text); }

}  // namespace zuvo
