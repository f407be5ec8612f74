// Files built into the program at build time (see cmake/EmbedFiles.cmake).
#pragma once

#include <string_view>

namespace zuvo::embedded {

std::string_view asset_instructions_md();
std::string_view asset_editing_guidance_md();
std::string_view asset_effects_typing_membrane_keyboard_fast_merovan_1_00_02_mp3();

std::string_view font_poppins_semibold();
std::string_view font_poppins_bold();
std::string_view font_poppins_extrabold();
std::string_view font_montserrat_semibold();
std::string_view font_montserrat_bold();
std::string_view font_montserrat_extrabold();

}  // namespace zuvo::embedded
