#include "base/case_mapping.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/text.h"

namespace zuvo {

namespace {

icu::UnicodeString icu_text(std::string_view text) {
  // ICU reads ill-formed UTF-8 its own way; the engine's rule for it comes first.
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  return icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
}

std::string utf8_of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString mapped = icu_text(text);
  mapped.toLower(icu::Locale::getRoot());
  return utf8_of(mapped);
}

std::string unicode_upper(std::string_view text) {
  icu::UnicodeString mapped = icu_text(text);
  mapped.toUpper(icu::Locale::getRoot());
  return utf8_of(mapped);
}

}  // namespace zuvo
