// The answer of a setup command whose feature has not been built yet.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace zuvo::pellan {

inline Error not_available_yet(std::string_view feature) {
  return Error(std::string(feature) + " is not available yet in this build of Zuvo", ErrorKind::unsupported);
}

}  // namespace zuvo::pellan
