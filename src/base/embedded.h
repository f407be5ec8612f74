// Files built into the program at build time (see cmake/EmbedFiles.cmake).
#pragma once

#include <string_view>

namespace zuvo::embedded {

// The views carry their own length. Fonts and audio can hold zero bytes anywhere, so a caller must
// go by size() and not treat data() as a C string.
std::string_view asset_instructions_md();
std::string_view asset_editing_guidance_md();
std::string_view asset_effects_typing_membrane_keyboard_fast_merovan_1_00_02_mp3();
std::string_view asset_review_review_css();
std::string_view asset_review_theme_js();
std::string_view asset_review_review_page_js();
std::string_view asset_review_timeline_js();

// A declaration here needs a definition of the same name, or callers fail at link time.
std::string_view font_poppins_semibold();
std::string_view font_poppins_bold();
std::string_view font_poppins_extrabold();
std::string_view font_montserrat_semibold();
std::string_view font_montserrat_bold();
std::string_view font_montserrat_extrabold();

// The review pages' faces.
std::string_view font_dm_sans_regular();
std::string_view font_dm_sans_bold();
std::string_view font_fraunces_semibold();

}  // namespace zuvo::embedded
