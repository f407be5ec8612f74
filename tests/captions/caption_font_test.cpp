/*
 * Checks how a caption font choice becomes a loaded face. Installed faces come from a first-choice
 * path or a fallback path, and the tests tell which file was used by comparing glyph advances.
 * Built-in faces come from embedded bytes, whose names are read with FreeType. Several tests pass
 * their own CaptionFontSources to reach missing, unreadable and malformed fonts without touching
 * the machine's font folders.
 */
#include "base/embedded.h"
#include "captions/caption_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>

#include <gtest/gtest.h>

#include "captions/sfnt_tables.h"
#include "captions/text_metrics.h"
#include "support/system_fonts.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

using testing::kDejaVuFolder;
using testing::kDejaVuSansBold;
const fs::path kDejaVuSerifBold = kDejaVuFolder / "DejaVuSerif-Bold.ttf";
const fs::path kDejaVuSansMonoBold = kDejaVuFolder / "DejaVuSansMono-Bold.ttf";

// Which file a face came from: the advances of a few letters in font units, read from the file itself.
std::vector<std::uint16_t> fingerprint_of_file(const fs::path& file) {
  // The expected advances come from the file's own tables; LoadedFont only maps each character to
  // its glyph. This keeps the expected side apart from the glyph_metrics call that fingerprint_of
  // relies on.
  const auto tables = testing::SfntTables::from_file(file);
  const auto loaded = LoadedFont::parse_owned(tables.bytes());
  EXPECT_TRUE(loaded.ok());
  std::vector<std::uint16_t> out;
  // Iterating over the literal also visits its terminating null, so a fingerprint has five
  // entries, not four. fingerprint_of walks the same literal, and both must use the same
  // characters in the same order to be comparable.
  for (char32_t c : U"iMW.") out.push_back(tables.advance(loaded->glyph_for(c)));
  return out;
}

std::vector<std::uint16_t> fingerprint_of(const LoadedFont& font) {
  std::vector<std::uint16_t> out;
  for (char32_t c : U"iMW.") {
    out.push_back(static_cast<std::uint16_t>(font.glyph_metrics(font.glyph_for(c)).advance));
  }
  return out;
}

CaptionFontSources sources_with_sans(fs::path first_choice, fs::path fallback) {
  CaptionFontSources sources = default_caption_font_sources();
  sources.sans = {std::move(first_choice), std::move(fallback)};
  return sources;
}

TEST(CaptionFontTest, InstalledFacesFallBackToDejaVuOnThisMachine) {
  // None of the macOS first choices exist here, so every installed face is its DejaVu fallback.
  const struct {
    CaptionFont font;
    // A pointer to member lets each row name the pair of paths that belongs to its face.
    InstalledFaceCandidates CaptionFontSources::*candidates;
    fs::path expected_file;
  } cases[] = {
      {CaptionFont::sans, &CaptionFontSources::sans, kDejaVuSansBold},
      {CaptionFont::rounded, &CaptionFontSources::rounded, kDejaVuSansBold},
      {CaptionFont::serif, &CaptionFontSources::serif, kDejaVuSerifBold},
      {CaptionFont::mono, &CaptionFontSources::mono, kDejaVuSansMonoBold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caption_font_display_name(c.font));
    const InstalledFaceCandidates& candidates = default_caption_font_sources().*c.candidates;
    // On a machine that has the first choice, the fallback would not be reached and the comparison
    // below would fail for the wrong reason.
    ASSERT_FALSE(fs::exists(candidates.first_choice)) << "this test expects a machine without macOS fonts";
    EXPECT_EQ(candidates.fallback, c.expected_file);
    auto font = resolve_caption_font(c.font);
    ASSERT_TRUE(font.ok()) << font.error().single_line();
    EXPECT_EQ(fingerprint_of(*font), fingerprint_of_file(c.expected_file));
  }
}

// The first choice holds a serif face and the fallback a sans face, so the fingerprint shows which
// one was loaded. The copy's file name says Arial, but only its contents count.
TEST(CaptionFontTest, FirstChoiceIsUsedWhenItIsARegularFileOrALinkToOne) {
  testing::TempWorkspace workspace;
  const fs::path copy = workspace.path("Arial Bold.ttf");
  fs::copy_file(kDejaVuSerifBold, copy);
  const fs::path link = workspace.path("linked.ttf");
  fs::create_symlink(copy, link);
  for (const fs::path& first_choice : {copy, link}) {
    auto font = resolve_caption_font(CaptionFont::sans, sources_with_sans(first_choice, kDejaVuSansBold));
    ASSERT_TRUE(font.ok()) << font.error().single_line();
    EXPECT_EQ(fingerprint_of(*font), fingerprint_of_file(kDejaVuSerifBold)) << first_choice;
  }
}

TEST(CaptionFontTest, FallbackIsUsedOnlyWhenTheFirstChoiceIsNoRegularFile) {
  testing::TempWorkspace workspace;
  fs::create_directory(workspace.path("folder.ttf"));
  // The link's target is never created. The link itself exists, so it is passed over only because
  // the check follows it to its target.
  fs::create_symlink(workspace.path("nowhere.ttf"), workspace.path("dangling.ttf"));
  for (const char* first_choice : {"missing.ttf", "folder.ttf", "dangling.ttf"}) {
    auto font = resolve_caption_font(CaptionFont::sans, sources_with_sans(workspace.path(first_choice), kDejaVuSerifBold));
    ASSERT_TRUE(font.ok()) << first_choice << ": " << font.error().single_line();
    EXPECT_EQ(fingerprint_of(*font), fingerprint_of_file(kDejaVuSerifBold)) << first_choice;
  }
}

TEST(CaptionFontTest, NoInstalledFaceNamesTheFace) {
  testing::TempWorkspace workspace;
  CaptionFontSources sources = default_caption_font_sources();
  const InstalledFaceCandidates nothing{workspace.path("a.ttf"), workspace.path("b")};
  // Neither path is created in the workspace. All four installed faces get this pair, so each must
  // fail with its own display name.
  sources.sans = sources.rounded = sources.serif = sources.mono = nothing;
  const struct {
    CaptionFont font;
    const char* message;
  } cases[] = {
      {CaptionFont::sans, "no installed font is available for Sans"},
      {CaptionFont::rounded, "no installed font is available for Rounded"},
      {CaptionFont::serif, "no installed font is available for Serif"},
      {CaptionFont::mono, "no installed font is available for Mono"},
  };
  for (const auto& c : cases) {
    auto font = resolve_caption_font(c.font, sources);
    ASSERT_FALSE(font.ok());
    EXPECT_EQ(font.error().single_line(), c.message);
  }
}

// The fallback depends on whether the first choice is a regular file, not on whether it loads. A
// usable fallback is given in both cases, yet the error about the first choice must come back.
TEST(CaptionFontTest, AFirstChoiceThatFailsIsNotReplacedByTheFallback) {
  testing::TempWorkspace workspace;
  // A regular file that no one can read, root included: reading at offset 0 is an I/O error.
  const fs::path unreadable = "/proc/self/mem";
  auto unreadable_font = resolve_caption_font(CaptionFont::sans, sources_with_sans(unreadable, kDejaVuSansBold));
  ASSERT_FALSE(unreadable_font.ok());
  EXPECT_EQ(unreadable_font.error().message(), "could not read font: /proc/self/mem");
  // The chain holds the message with the path first and the system's own error second.
  ASSERT_EQ(unreadable_font.error().chain().size(), 2u) << unreadable_font.error().single_line();
  EXPECT_NE(unreadable_font.error().chain()[1].find("os error"), std::string::npos);

  const fs::path not_a_font = workspace.write("notes.ttf", "these bytes are no TrueType face");
  auto garbage_font = resolve_caption_font(CaptionFont::sans, sources_with_sans(not_a_font, kDejaVuSansBold));
  ASSERT_FALSE(garbage_font.ok());
  EXPECT_EQ(garbage_font.error().single_line(), "could not parse font: " + not_a_font.string());
}

TEST(CaptionFontTest, BuiltInFacesAreTheNamedPoppinsAndMontserratFaces) {
  const struct {
    CaptionFont font;
    std::string_view bytes;
    const char* family;
    const char* style;
  } cases[] = {
      {CaptionFont::poppins_semibold, embedded::font_poppins_semibold(), "Poppins", "SemiBold"},
      {CaptionFont::poppins_bold, embedded::font_poppins_bold(), "Poppins", "Bold"},
      {CaptionFont::poppins_extrabold, embedded::font_poppins_extrabold(), "Poppins", "ExtraBold"},
      {CaptionFont::montserrat_semibold, embedded::font_montserrat_semibold(), "Montserrat", "SemiBold"},
      {CaptionFont::montserrat_bold, embedded::font_montserrat_bold(), "Montserrat", "Bold"},
      {CaptionFont::montserrat_extrabold, embedded::font_montserrat_extrabold(), "Montserrat", "ExtraBold"},
  };
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(caption_font_display_name(c.font));
    FT_Face face = nullptr;
    // FreeType reads straight from these bytes without copying them, so they must stay valid until
    // FT_Done_Face.
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(c.bytes.data()),
                                 static_cast<FT_Long>(c.bytes.size()), 0, &face),
              0);
    EXPECT_STREQ(face->family_name, c.family);
    EXPECT_STREQ(face->style_name, c.style);
    FT_Done_Face(face);

    // The names above come from the embedded bytes, not from the resolver. This part shows that
    // the resolver returns a usable face with a capital height and a measurable text width.
    auto font = resolve_caption_font(c.font);
    ASSERT_TRUE(font.ok()) << font.error().single_line();
    EXPECT_TRUE(font->metrics().capital_h_height.has_value());
    EXPECT_GT(text_width(*font, "Caption", 40), 1u);
  }
  FT_Done_FreeType(library);
}

TEST(CaptionFontTest, BuiltInFaceThatDoesNotParseIsRefusedWithItsName) {
  const std::string_view garbage = "not a font";
  CaptionFontSources sources = default_caption_font_sources();
  // All six built-in entries get the same bytes, so the order of the entries does not matter here
  // and only the name in the message differs.
  sources.builtin = {garbage, garbage, garbage, garbage, garbage, garbage};
  const struct {
    CaptionFont font;
    const char* message;
  } cases[] = {
      {CaptionFont::poppins_semibold, "invalid bundled Poppins SemiBold"},
      {CaptionFont::poppins_bold, "invalid bundled Poppins Bold"},
      {CaptionFont::poppins_extrabold, "invalid bundled Poppins ExtraBold"},
      {CaptionFont::montserrat_semibold, "invalid bundled Montserrat SemiBold"},
      {CaptionFont::montserrat_bold, "invalid bundled Montserrat Bold"},
      {CaptionFont::montserrat_extrabold, "invalid bundled Montserrat ExtraBold"},
  };
  for (const auto& c : cases) {
    auto font = resolve_caption_font(c.font, sources);
    ASSERT_FALSE(font.ok());
    EXPECT_EQ(font.error().single_line(), c.message);
  }
}

TEST(CaptionFontTest, FacesTravelAsTheirWordsInDeclarationOrder) {
  auto bold = Codec<CaptionFont>::read(Json("poppins_bold"));
  ASSERT_TRUE(bold.ok());
  EXPECT_EQ(*bold, CaptionFont::poppins_bold);
  // Words are matched by case: Sans is the display name, while the accepted word is sans. The
  // message lists the accepted words in order, so adding or moving a font changes it.
  auto unknown = Codec<CaptionFont>::read(Json("Sans"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().single_line(),
            "unknown variant `Sans`, expected one of `sans`, `rounded`, `serif`, `mono`, `poppins_semibold`, "
            "`poppins_bold`, `poppins_extrabold`, `montserrat_semibold`, `montserrat_bold`, `montserrat_extrabold`");
}

}  // namespace
}  // namespace zuvo
