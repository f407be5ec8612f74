// Debian's DejaVu faces (fonts-dejavu-core), the fonts tests draw with besides the built-in ones.
#pragma once

#include <filesystem>

namespace zuvo::testing {

inline const std::filesystem::path kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
inline const std::filesystem::path kDejaVuSansBold = kDejaVuFolder / "DejaVuSans-Bold.ttf";

}  // namespace zuvo::testing
