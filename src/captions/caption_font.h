// The ten caption typefaces and where each one's face comes from.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "base/record.h"
#include "base/result.h"
#include "captions/loaded_font.h"

namespace zuvo {

enum class CaptionFont {
  sans,
  rounded,
  serif,
  mono,
  poppins_semibold,
  poppins_bold,
  poppins_extrabold,
  montserrat_semibold,
  montserrat_bold,
  montserrat_extrabold,
};

template <>
struct EnumInfo<CaptionFont> {
  static constexpr std::string_view name = "CaptionFont";
  static constexpr std::array values = {
      EnumValue<CaptionFont>{CaptionFont::sans, "sans"},
      EnumValue<CaptionFont>{CaptionFont::rounded, "rounded"},
      EnumValue<CaptionFont>{CaptionFont::serif, "serif"},
      EnumValue<CaptionFont>{CaptionFont::mono, "mono"},
      EnumValue<CaptionFont>{CaptionFont::poppins_semibold, "poppins_semibold",
                             "Bundled exact Poppins SemiBold, available offline on every platform."},
      EnumValue<CaptionFont>{CaptionFont::poppins_bold, "poppins_bold",
                             "Bundled exact Poppins Bold, available offline on every platform."},
      EnumValue<CaptionFont>{CaptionFont::poppins_extrabold, "poppins_extrabold"},
      EnumValue<CaptionFont>{CaptionFont::montserrat_semibold, "montserrat_semibold"},
      EnumValue<CaptionFont>{CaptionFont::montserrat_bold, "montserrat_bold"},
      EnumValue<CaptionFont>{CaptionFont::montserrat_extrabold, "montserrat_extrabold"},
  };
};

// How messages name a face: Sans, ..., PoppinsSemibold, ..., MontserratExtrabold.
std::string_view caption_font_display_name(CaptionFont font);

// An installed face: the first choice when it is a regular file, else the fallback.
struct InstalledFaceCandidates {
  std::filesystem::path first_choice;
  std::filesystem::path fallback;
};

// The bytes of the six faces built into the engine.
struct BuiltinFaceBytes {
  std::string_view poppins_semibold;
  std::string_view poppins_bold;
  std::string_view poppins_extrabold;
  std::string_view montserrat_semibold;
  std::string_view montserrat_bold;
  std::string_view montserrat_extrabold;
};

// Where every caption face comes from. Tests point entries elsewhere to reach each branch.
struct CaptionFontSources {
  InstalledFaceCandidates sans;
  InstalledFaceCandidates rounded;
  InstalledFaceCandidates serif;
  InstalledFaceCandidates mono;
  BuiltinFaceBytes builtin;
};

// The macOS faces with Debian's DejaVu (fonts-dejavu-core) as fallbacks, and the built-in faces.
const CaptionFontSources& default_caption_font_sources();

// Loads and parses the face anew on every call; nothing is cached.
Result<LoadedFont> resolve_caption_font(CaptionFont font);
Result<LoadedFont> resolve_caption_font(CaptionFont font, const CaptionFontSources& sources);

}  // namespace zuvo
