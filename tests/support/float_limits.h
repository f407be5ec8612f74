// The non-finite numbers that checks of measured figures must refuse.
#pragma once

#include <limits>

namespace zuvo::testing {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace zuvo::testing
