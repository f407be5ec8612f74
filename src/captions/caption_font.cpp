/*
 * Maps a caption font to a parsed face. `face_source` turns the enumerator into either a pair of
 * file paths or a view of bytes in memory, and the alternative held by the variant decides which
 * loader runs. An installed face is read from disk into a string that is handed to the font, while
 * a built-in one is parsed from the view. A chosen file that cannot be read or parsed ends in an
 * error, without another file being tried.
 */
#include "captions/caption_font.h"

#include <limits>
#include <string>
#include <variant>

#include "base/embedded.h"
#include "platform/files.h"

namespace zuvo {
namespace {

struct InstalledFace {
  // Borrowed from the `CaptionFontSources` given to `face_source`, which must outlive this value.
  const InstalledFaceCandidates* candidates;
  std::string_view name;  // as "no installed font is available for ..." names it
};

struct BuiltinFace {
  std::string_view bytes;
  // The whole error text when the bytes do not parse; the parser's own error is dropped.
  std::string_view invalid_message;
};

std::variant<InstalledFace, BuiltinFace> face_source(CaptionFont font, const CaptionFontSources& sources) {
  switch (font) {
    case CaptionFont::sans: return InstalledFace{&sources.sans, "Sans"};
    case CaptionFont::rounded: return InstalledFace{&sources.rounded, "Rounded"};
    case CaptionFont::serif: return InstalledFace{&sources.serif, "Serif"};
    case CaptionFont::mono: return InstalledFace{&sources.mono, "Mono"};
    case CaptionFont::poppins_semibold:
      return BuiltinFace{sources.builtin.poppins_semibold, "invalid bundled Poppins SemiBold"};
    case CaptionFont::poppins_bold: return BuiltinFace{sources.builtin.poppins_bold, "invalid bundled Poppins Bold"};
    case CaptionFont::poppins_extrabold:
      return BuiltinFace{sources.builtin.poppins_extrabold, "invalid bundled Poppins ExtraBold"};
    case CaptionFont::montserrat_semibold:
      return BuiltinFace{sources.builtin.montserrat_semibold, "invalid bundled Montserrat SemiBold"};
    case CaptionFont::montserrat_bold:
      return BuiltinFace{sources.builtin.montserrat_bold, "invalid bundled Montserrat Bold"};
    case CaptionFont::montserrat_extrabold:
      return BuiltinFace{sources.builtin.montserrat_extrabold, "invalid bundled Montserrat ExtraBold"};
  }
  // Each case above returns, so only a value outside the enumerators gets here, and it is given
  // the sans face.
  return InstalledFace{&sources.sans, "Sans"};
}

// A link to a regular file counts; a folder, a missing path or one we cannot stat does not.
bool is_usable_font_file(const std::filesystem::path& path) {
  // An empty entry counts as missing, so the caller goes on to the next candidate without a stat.
  if (path.empty()) return false;
  const auto status = platform::status_following_links(path);
  return status.ok() && status->type == platform::FileType::regular;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  auto file = ZUVO_TRY(platform::open_read_only(path));
  // The limit is the largest `std::size_t`, so no size cap applies here.
  return platform::read_up_to(file.get(), std::numeric_limits<std::size_t>::max());
}

Result<LoadedFont> load_installed_face(const InstalledFace& face) {
  // A first choice that is there but unreadable fails; the fallback is only for a missing one.
  const std::filesystem::path* chosen = nullptr;
  if (is_usable_font_file(face.candidates->first_choice)) {
    chosen = &face.candidates->first_choice;
  } else if (is_usable_font_file(face.candidates->fallback)) {
    chosen = &face.candidates->fallback;
  } else {
    return Error("no installed font is available for " + std::string(face.name), ErrorKind::not_found);
  }
  auto bytes = read_whole_file(*chosen);
  // The read's own cause is kept and the path added as context; a parse failure below is replaced
  // by a new message of kind `invalid_input`.
  if (!bytes.ok()) return std::move(bytes).error().context("could not read font: " + chosen->string());
  // The bytes are moved in because the string is local to this function and the face outlives it.
  auto font = LoadedFont::parse_owned(std::move(bytes).value());
  if (!font.ok()) return Error("could not parse font: " + chosen->string(), ErrorKind::invalid_input);
  return font;
}

Result<LoadedFont> load_builtin_face(const BuiltinFace& face) {
  // The view is passed on with no copy made here, so the bytes behind it need to last as long as
  // the font.
  auto font = LoadedFont::parse_static(face.bytes);
  if (!font.ok()) return Error(std::string(face.invalid_message));
  return font;
}

}  // namespace

std::string_view caption_font_display_name(CaptionFont font) {
  switch (font) {
    case CaptionFont::sans: return "Sans";
    case CaptionFont::rounded: return "Rounded";
    case CaptionFont::serif: return "Serif";
    case CaptionFont::mono: return "Mono";
    case CaptionFont::poppins_semibold: return "PoppinsSemibold";
    case CaptionFont::poppins_bold: return "PoppinsBold";
    case CaptionFont::poppins_extrabold: return "PoppinsExtrabold";
    case CaptionFont::montserrat_semibold: return "MontserratSemibold";
    case CaptionFont::montserrat_bold: return "MontserratBold";
    case CaptionFont::montserrat_extrabold: return "MontserratExtrabold";
  }
  // A value outside the enumerators gets an empty name.
  return {};
}

const CaptionFontSources& default_caption_font_sources() {
  // Built on the first call, once even if several threads race for it, and shared afterwards.
  // Where neither macOS file is present, sans and rounded load the same DejaVu file and so look
  // alike.
  static const CaptionFontSources sources{
      .sans = {"/System/Library/Fonts/Supplemental/Arial Bold.ttf",
               "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      .rounded = {"/System/Library/Fonts/Supplemental/Arial Rounded Bold.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      .serif = {"/System/Library/Fonts/Supplemental/Times New Roman Bold.ttf",
                "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"},
      .mono = {"/System/Library/Fonts/SFNSMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
      .builtin =
          {
              .poppins_semibold = embedded::font_poppins_semibold(),
              .poppins_bold = embedded::font_poppins_bold(),
              .poppins_extrabold = embedded::font_poppins_extrabold(),
              .montserrat_semibold = embedded::font_montserrat_semibold(),
              .montserrat_bold = embedded::font_montserrat_bold(),
              .montserrat_extrabold = embedded::font_montserrat_extrabold(),
          },
  };
  return sources;
}

Result<LoadedFont> resolve_caption_font(CaptionFont font) {
  return resolve_caption_font(font, default_caption_font_sources());
}

Result<LoadedFont> resolve_caption_font(CaptionFont font, const CaptionFontSources& sources) {
  // `source` may point into `sources`, so it must stay local to this call.
  const auto source = face_source(font, sources);
  if (const auto* installed = std::get_if<InstalledFace>(&source)) return load_installed_face(*installed);
  return load_builtin_face(std::get<BuiltinFace>(source));
}

}  // namespace zuvo
