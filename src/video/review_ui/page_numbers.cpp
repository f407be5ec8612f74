/*
 * Formats doubles through snprintf in a stack buffer with room for the largest double's 309
 * integer digits.
 */
#include "video/review_ui/page_numbers.h"

#include <cmath>
#include <cstdio>

namespace zuvo {

std::string fixed_decimal_text(double value, int decimals) {
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string card_time_text(double seconds) {
  char text[400];
  // Without floor, 105 seconds would show minute 02, as %.0f rounds 1.75 up.
  std::snprintf(text, sizeof text, "%02.0f:%05.2f", std::floor(seconds / 60), std::fmod(seconds, 60));
  return text;
}

}  // namespace zuvo
