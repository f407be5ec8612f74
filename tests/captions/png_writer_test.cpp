/*
 * Tests the PNG writer by decoding its files with libpng through testing::read_png_file, which is
 * separate from the project's own reader. The tests cover exact RGBA round trips, RGB output
 * without alpha, refusal to overwrite, and failures that must leave no file behind. Each test
 * works in its own temporary workspace.
 */
#include "captions/png_writer.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "captions/png_reading.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

RgbaImage sample_image() {
  RgbaImage image(5, 3, {0, 0, 0, 0});
  image.set_pixel(0, 0, {255, 0, 0, 255});
  image.set_pixel(4, 0, {0, 255, 0, 128});
  // At alpha 1, a writer that multiplied colours by alpha would round 10, 20 and 30 down to 0, so
  // this pixel shows that straight colours are stored.
  image.set_pixel(2, 1, {10, 20, 30, 1});
  image.set_pixel(4, 2, {0, 0, 255, 255});
  return image;
}

TEST(PngWriterTest, WritesRgbaPixelsThatReadBackExactly) {
  testing::TempWorkspace workspace;
  const fs::path target = workspace.path("card.png");
  const RgbaImage image = sample_image();
  ASSERT_TRUE(write_png(target, image).ok());

  const auto decoded = testing::read_png_file(target);
  ASSERT_TRUE(decoded.ok) << decoded.message;
  EXPECT_TRUE(decoded.has_alpha);
  EXPECT_EQ(decoded.image.width(), 5u);
  EXPECT_EQ(decoded.image.height(), 3u);
  EXPECT_EQ(decoded.image.bytes(), image.bytes());
}

TEST(PngWriterTest, RgbOutputDropsAlphaAndKeepsColours) {
  testing::TempWorkspace workspace;
  const fs::path target = workspace.path("sheet.png");
  RgbaImage image(2, 2, {0x18, 0x18, 0x18, 255});
  image.set_pixel(1, 1, {255, 255, 255, 255});
  ASSERT_TRUE(write_png(target, image, PngChannels::rgb).ok());

  const auto decoded = testing::read_png_file(target);
  ASSERT_TRUE(decoded.ok) << decoded.message;
  EXPECT_FALSE(decoded.has_alpha);
  // The file has no alpha; the 255 is filled in by the decoder when it expands to RGBA.
  EXPECT_EQ(decoded.image.pixel(0, 0), (Rgba{0x18, 0x18, 0x18, 255}));
  EXPECT_EQ(decoded.image.pixel(1, 1), (Rgba{255, 255, 255, 255}));
}

TEST(PngWriterTest, NeverReplacesWhatIsAlreadyThere) {
  testing::TempWorkspace workspace;
  const fs::path existing = workspace.write("taken.png", "the user's file");
  auto over_file = write_png(existing, sample_image());
  ASSERT_FALSE(over_file.ok());
  EXPECT_EQ(over_file.error().kind(), ErrorKind::already_exists);
  EXPECT_EQ(testing::read_file(existing), "the user's file");

  // A dangling link is not followed: nothing appears where it points.
  const fs::path link = workspace.path("link.png");
  // The link's target does not exist, so a plain existence check that follows links would report
  // the path as free.
  fs::create_symlink(workspace.path("elsewhere.png"), link);
  auto over_link = write_png(link, sample_image());
  ASSERT_FALSE(over_link.ok());
  EXPECT_EQ(over_link.error().kind(), ErrorKind::already_exists);
  // is_symlink looks at the link itself, so this shows it was not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(workspace.path("elsewhere.png")));
}

TEST(PngWriterTest, AnImageThatCannotBeEncodedCreatesNoFile) {
  testing::TempWorkspace workspace;
  const fs::path target = workspace.path("empty.png");
  // Zero width with a height of 4 has no pixels. The refusal must come without leaving an empty or
  // partial file at the target.
  auto written = write_png(target, RgbaImage(0, 4));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().single_line(), "cannot encode an empty image as PNG");
  EXPECT_FALSE(fs::exists(target));

  // The writer does not create parent folders; it reports not_found, a different kind from
  // already_exists.
  auto into_missing_folder = write_png(workspace.path("no/such/folder/card.png"), sample_image());
  ASSERT_FALSE(into_missing_folder.ok());
  EXPECT_EQ(into_missing_folder.error().kind(), ErrorKind::not_found);
}

}  // namespace
}  // namespace zuvo
