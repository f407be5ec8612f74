// The launcher and workspace every client-registration test registers.
#pragma once

#include <string_view>

namespace zuvo::testing {

inline constexpr std::string_view kLauncher = "/Apps/Zuvo Local Test.app/Contents/MacOS/pellan";
inline constexpr std::string_view kWorkspace = "/home/u/Movies/Zuvo Local Test";

}  // namespace zuvo::testing
