/*
 * Compares the engine's font metrics and line widths with numbers that SfntTables reads from the
 * same font bytes. Where a font does not tell two possible sources apart, a test patches a copy of
 * its bytes and parses that. Several tests pick a font size equal to ascent minus descent, which
 * makes one font unit one pixel and keeps the expected sums exact. The last test shares one parsed
 * face between threads and looks for results that differ.
 */
#include "captions/text_metrics.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "captions/caption_font.h"
#include "captions/sfnt_tables.h"
#include "support/system_fonts.h"

namespace zuvo {
namespace embedded {
std::string_view font_poppins_semibold();
}

namespace {

using testing::kDejaVuSansBold;

LoadedFont parse(const testing::SfntTables& tables) {
  auto font = LoadedFont::parse_owned(tables.bytes());
  EXPECT_TRUE(font.ok());
  return std::move(font).value();
}

// Bit 0x80 of the selection field decides the source: set, the typographic ascent and descent
// count; clear, those of the horizontal header. DejaVu has the bit clear and Poppins has it set,
// and the two patched copies show the choice within one font.
TEST(TextMetricsTest, AscentAndDescentComeFromTheHorizontalHeaderUnlessTheFaceAsksForTypographicOnes) {
  const auto dejavu = testing::SfntTables::from_file(kDejaVuSansBold);
  const testing::SfntTables poppins{std::string(embedded::font_poppins_semibold())};
  // Preconditions that make the cases below tell the two sources apart.
  ASSERT_NE(dejavu.s16(dejavu.hhea_ascender()), dejavu.s16(dejavu.os2_typo_ascender()));
  ASSERT_EQ(dejavu.u16(dejavu.os2_fs_selection()) & 0x80, 0);
  // Poppins sets USE_TYPO_METRICS, with the same values in both places until one is patched.
  ASSERT_NE(poppins.u16(poppins.os2_fs_selection()) & 0x80, 0);

  auto poppins_tall_header = poppins;
  // With the header changed to 1200 and the typographic value left alone, a flagged face has to go
  // on reporting the old ascent.
  poppins_tall_header.set_u16(poppins.hhea_ascender(), 1200);
  auto poppins_unflagged = poppins_tall_header;
  poppins_unflagged.set_u16(poppins.os2_fs_selection(), poppins.u16(poppins.os2_fs_selection()) & ~0x80);

  const struct {
    const char* name;
    // A reference, so the three tables above must outlive this array. It saves copying whole fonts
    // into it.
    const testing::SfntTables& file;
    bool typographic;
  } cases[] = {
      {"DejaVu", dejavu, false},
      {"Poppins with a taller header", poppins_tall_header, true},
      {"Poppins without the flag", poppins_unflagged, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The parsed font is a temporary that ends with this statement, so its metrics are copied out
    // for the checks below.
    const FontMetrics metrics = parse(c.file).metrics();
    const auto& f = c.file;
    EXPECT_EQ(metrics.ascent, f.s16(c.typographic ? f.os2_typo_ascender() : f.hhea_ascender()));
    EXPECT_EQ(metrics.descent, f.s16(c.typographic ? f.os2_typo_descender() : f.hhea_descender()));
    EXPECT_EQ(metrics.units_per_em, f.u16(f.table("head") + 18));
  }
  // States the patched number outright, so the test would notice if the patch had not reached the
  // parsed font.
  EXPECT_EQ(parse(poppins_unflagged).metrics().ascent, 1200);
}

TEST(TextMetricsTest, CapitalHeightIsTheHOutlineHeight) {
  const auto dejavu = testing::SfntTables::from_file(kDejaVuSansBold);
  const LoadedFont font = parse(dejavu);
  const auto box = dejavu.glyph_box(font.glyph_for(U'H'));
  EXPECT_EQ(font.metrics().capital_h_height, static_cast<float>(box.y_max - box.y_min));

  // The descent is negative, so the subtraction adds the two distances from the baseline. Used as
  // the last font size below, it gives a scale of 1, where the rounding changes nothing.
  const float height_units = font.metrics().ascent - font.metrics().descent;
  for (const float font_px : {7.0f, 20.0f, 84.0f, 100.0f, 134.0f, height_units}) {
    const float k = font_px / height_units;
    // Each edge is rounded to whole pixels by itself, with y flipped to point down. If the top lay
    // 72.9 pixels above the baseline and the bottom on it, the result would be 0 - (-73) = 73.
    const float expected = std::ceil(-box.y_min * k) - std::floor(-box.y_max * k);
    EXPECT_EQ(rendered_capital_height(font, font_px), expected) << font_px;
  }
}

TEST(TextMetricsTest, WidthIsOnePlusTheRoundedUpAdvancesWithKerningAcrossBlankSpace) {
  const auto dejavu = testing::SfntTables::from_file(kDejaVuSansBold);
  const LoadedFont font = parse(dejavu);
  const auto glyph = [&](char32_t c) { return font.glyph_for(c); };
  const auto advance = [&](char32_t c) { return static_cast<int>(dejavu.advance(glyph(c))); };
  const auto av_kern = dejavu.kern_pair(glyph(U'A'), glyph(U'V'));
  ASSERT_TRUE(av_kern.has_value()) << "DejaVu Sans Bold's kern table lists A-V";
  ASSERT_LT(*av_kern, 0);
  // The space has no outline; it neither kerns nor breaks the A-V pair around it.
  ASSERT_FALSE(font.glyph_metrics(glyph(U' ')).outline_box.has_value());

  // At this scale one font unit is one pixel, so the sums are exact.
  const float unit_px = font.metrics().ascent - font.metrics().descent;
  // The expected sums are in font units. "A  V" counts the space twice but the kern once, and " V"
  // has no letter before the V and so no kern.
  const int av = advance(U'A') + advance(U'V');
  const struct {
    const char* text;
    int expected_advance_units;
  } cases[] = {
      {"H", advance(U'H')},
      {"AV", av + *av_kern},
      {"A V", av + advance(U' ') + *av_kern},
      {"A  V", av + 2 * advance(U' ') + *av_kern},
      {" V", advance(U' ') + advance(U'V')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_text_line(font, c.text, unit_px).advance_px, static_cast<float>(c.expected_advance_units))
        << c.text;
    EXPECT_EQ(text_width(font, c.text, unit_px), 1u + static_cast<unsigned>(c.expected_advance_units)) << c.text;
  }

  // At other scales the total is scaled, then rounded up once.
  for (const float font_px : {12.0f, 47.25f, 100.0f}) {
    const float k = font_px / unit_px;
    const float expected = std::ceil(static_cast<float>(av + advance(U' ') + *av_kern) * k);
    // The test and the engine may add their floats in a different order. A sum close to a whole
    // number can then round up to either neighbour, hence the tolerance of one pixel.
    EXPECT_NEAR(static_cast<float>(text_width(font, "A V", font_px)), 1 + expected, 1.0f) << font_px;
    // Measured apart, the parts lose the A-V kern and each adds its own extra pixel and rounding,
    // so together they come out wider.
    EXPECT_LT(text_width(font, "A V", font_px), text_width(font, "A", font_px) + text_width(font, " V", font_px));
  }
  // Empty text is 0 wide, without the extra pixel that other text gets.
  EXPECT_EQ(text_width(font, "", 100), 0u);
}

TEST(TextMetricsTest, OneFaceMeasuresAndRasterisesTheSameFromManyThreads) {
  auto resolved = resolve_caption_font(CaptionFont::poppins_semibold);
  ASSERT_TRUE(resolved.ok());
  const LoadedFont font = *resolved;
  const std::string text = "Shared faces stay consistent 0123456789";
  const std::uint32_t expected_width = text_width(font, text, 37.5f);
  // The reference width and glyph are made before any thread starts, so they come from undisturbed
  // use of the face.
  const auto expected_glyph = font.rasterize(font.glyph_for(U'g'), 0.05f, 3.25f, 40.5f);
  ASSERT_TRUE(expected_glyph.has_value());

  std::vector<std::thread> threads;
  // Each thread writes to its own counter, and the vector is not resized while they run, so no
  // lock is needed.
  std::vector<int> mismatches(8, 0);
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (text_width(font, text, 37.5f) != expected_width) ++mismatches[t];
        const auto glyph = font.rasterize(font.glyph_for(U'g'), 0.05f, 3.25f, 40.5f);
        if (!glyph || glyph->coverage != expected_glyph->coverage) ++mismatches[t];
      }
    });
  }
  // Joining first makes the counters final before they are read, and keeps the captured locals
  // alive while threads still use them.
  for (auto& thread : threads) thread.join();
  for (const int count : mismatches) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace zuvo
