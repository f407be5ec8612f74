#include "captions/rgba_image.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(RgbaImageTest, SourceOverBlendsStraightAlpha) {
  const struct {
    Rgba source;
    Rgba destination;
    Rgba expected;
  } cases[] = {
      {{255, 0, 0, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}},  // opaque replaces
      {{255, 0, 0, 0}, {0, 0, 255, 255}, {0, 0, 255, 255}},    // transparent keeps
      {{255, 0, 0, 128}, {0, 0, 0, 0}, {255, 0, 0, 128}},      // over nothing stays as it is
      {{255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
      // Half over half: alpha 0.75, and the colours weighted 0.5 and 0.25 of it.
      {{255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 85, 192}},
      {{0, 0, 0, 150}, {255, 255, 255, 255}, {105, 105, 105, 255}},
  };
  for (const auto& c : cases) {
    const Rgba out = source_over(c.source, c.destination);
    EXPECT_EQ(out, c.expected) << int(out.r) << "," << int(out.g) << "," << int(out.b) << "," << int(out.a);
  }
}

TEST(RgbaImageTest, RectanglesAndLayersAreClippedToTheCanvas) {
  RgbaImage canvas(4, 3, {24, 24, 24, 255});
  canvas.blend_rect(-2, 2, 4, 5, {0, 0, 0, 255});
  EXPECT_EQ(canvas.pixel(0, 2), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(canvas.pixel(1, 2), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(canvas.pixel(2, 2), (Rgba{24, 24, 24, 255}));
  EXPECT_EQ(canvas.pixel(0, 1), (Rgba{24, 24, 24, 255}));

  RgbaImage layer(2, 2, {200, 100, 0, 255});
  layer.set_pixel(0, 0, {0, 0, 0, 0});  // a transparent corner leaves the canvas as it was
  canvas.blend_image(layer, 3, -1);
  EXPECT_EQ(canvas.pixel(3, 0), (Rgba{200, 100, 0, 255}));
  EXPECT_EQ(canvas.pixel(2, 0), (Rgba{24, 24, 24, 255}));
  EXPECT_EQ(canvas.pixel(3, 1), (Rgba{24, 24, 24, 255}));
  canvas.blend_image(layer, 2, 1);
  EXPECT_EQ(canvas.pixel(2, 1), (Rgba{24, 24, 24, 255}));
  EXPECT_EQ(canvas.pixel(3, 2), (Rgba{200, 100, 0, 255}));
  // Far outside: nothing happens, nothing breaks.
  canvas.blend_image(layer, -100, 100);
  canvas.blend_pixel(4, 0, {1, 2, 3, 255});
  EXPECT_EQ(canvas.bytes().size(), 4u * 3u * 4u);
}

}  // namespace
}  // namespace zuvo
