/*
 * Tests resizing with a triangle filter and reading PNG files back. A picture with a dark left
 * half and a bright right half serves both: it shows smeared or reversed columns, and being opaque
 * it survives a PNG without alpha.
 */
#include "captions/image_resize.h"

#include <gtest/gtest.h>

#include "captions/png_reader.h"
#include "captions/png_writer.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

RgbaImage left_dark_right_bright(std::uint32_t width, std::uint32_t height) {
  RgbaImage image(width, height, {0, 0, 0, 255});
  for (std::uint32_t y = 0; y < height; ++y) {
    // For an odd width the middle column is bright: at width 9, columns 0 to 3 are dark and 4 to 8
    // bright.
    for (std::uint32_t x = width / 2; x < width; ++x) image.set_pixel(x, y, {255, 255, 255, 255});
  }
  return image;
}

TEST(ImageResizeTest, SameSizeIsAnExactCopy) {
  RgbaImage image = left_dark_right_bright(9, 5);
  // A lone coloured pixel beside the brightness step, which any filtering would smear.
  image.set_pixel(3, 2, {10, 200, 30, 255});
  EXPECT_EQ(resize_triangle(image, 9, 5).bytes(), image.bytes());
}

TEST(ImageResizeTest, KeepsSolidColoursAndOrderInEveryDirection) {
  const Rgba solid{18, 140, 250, 255};
  // The sizes shrink both sides, grow both, and, with 64 by 2, grow one while shrinking the other.
  for (const auto& [width, height] : {std::pair{3u, 7u}, {480u, 270u}, {1u, 1u}, {64u, 2u}}) {
    const auto resized = resize_triangle(RgbaImage(40, 30, solid), width, height);
    ASSERT_EQ(resized.width(), width);
    ASSERT_EQ(resized.height(), height);
    EXPECT_EQ(resized.pixel(0, 0), solid);
    EXPECT_EQ(resized.pixel(width - 1, height - 1), solid);
  }
  // Shrinking and growing keep dark on the left, bright on the right, never going back.
  for (const std::uint32_t width : {10u, 50u, 333u}) {
    const auto resized = resize_triangle(left_dark_right_bright(100, 4), width, 4);
    EXPECT_EQ(resized.pixel(0, 1).r, 0);
    EXPECT_EQ(resized.pixel(width - 1, 1).r, 255);
    for (std::uint32_t x = 1; x < width; ++x) EXPECT_GE(resized.pixel(x, 1).r, resized.pixel(x - 1, 1).r) << x;
  }
}

TEST(PngReaderTest, ReadsWhatTheWriterWroteAndRefusesOtherBytes) {
  testing::TempWorkspace workspace;
  RgbaImage image = left_dark_right_bright(6, 3);
  ASSERT_TRUE(write_png(workspace.path("a.png"), image, PngChannels::rgb).ok());
  const auto read = read_png_file(workspace.path("a.png"));
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  EXPECT_EQ(read->bytes(), image.bytes());

  // The name ends in .png but the bytes do not start with a PNG signature, so the content must
  // decide.
  workspace.write("b.png", "GIF89a");
  EXPECT_FALSE(read_png_file(workspace.path("b.png")).ok());
  EXPECT_FALSE(read_png_file(workspace.path("missing.png")).ok());
}

}  // namespace
}  // namespace zuvo
