// Numbers as the review pages print them.
#pragma once

#include <string>

namespace zuvo {

// A fixed number of decimals, rounded as printf rounds ("1.50", "75.500").
std::string fixed_decimal_text(double value, int decimals);

// A card's source time: whole minutes with at least 2 digits, a colon, then the
// seconds within the minute with 2 decimals padded to 5 characters ("01:15.50").
std::string card_time_text(double seconds);

}  // namespace zuvo
