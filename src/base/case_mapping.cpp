#include "base/case_mapping.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/text.h"

namespace zuvo {

std::string unicode_lower(std::string_view text) {
  // ICU reads ill-formed UTF-8 its own way; the engine's rule for it comes first.
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  icu::UnicodeString mapped =
      icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  mapped.toLower(icu::Locale::getRoot());
  std::string out;
  mapped.toUTF8String(out);
  return out;
}

}  // namespace zuvo
