/*
 * Tests the Gaussian kernel and the in-place blur of a black layer, where only alpha carries ink.
 * The kernel is checked first by length, sum and matching ends. The blur is then checked by
 * symmetry and conserved ink on a small block, against a plain four-channel reference built here
 * from the same kernel, and on a layer without ink. Because the reference shares gaussian_kernel,
 * an error in the weights has to be caught by the kernel test.
 */
#include "captions/gaussian_blur.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(GaussianKernel, LengthFollowsSigmaAndStaysOdd) {
  struct Case {
    float sigma;
    std::size_t length;
  };
  for (const Case& c : {Case{1, 5}, Case{2, 11}, Case{6, 37}, Case{0.8f, 3}, Case{0.1f, 3}, Case{8.4f, 53},
                        Case{30, 197}}) {
    EXPECT_EQ(gaussian_kernel_length(c.sigma), c.length) << c.sigma;
    const std::vector<float> kernel = gaussian_kernel(c.sigma);
    ASSERT_EQ(kernel.size(), c.length) << c.sigma;
    float sum = 0;
    for (const float weight : kernel) sum += weight;
    // Weights that add up to 1 keep the total ink unchanged away from the edges.
    EXPECT_NEAR(sum, 1.0f, 1e-5f) << c.sigma;
    EXPECT_FLOAT_EQ(kernel.front(), kernel.back()) << c.sigma;
  }
}

// Every channel blurred over the whole layer, with transparent pixels beyond the edges.
RgbaImage four_channel_blur(const RgbaImage& layer, float sigma) {
  // Works in two passes, rows and then columns, and keeps the sums between them as floats so that
  // rounding happens once. For sigma 2 the kernel has 11 weights and radius 5, so k = 5 reads the
  // pixel itself.
  const std::vector<float> kernel = gaussian_kernel(sigma);
  const auto radius = static_cast<std::int64_t>(kernel.size() / 2);
  const std::int64_t w = layer.width();
  const std::int64_t h = layer.height();
  std::vector<float> across(static_cast<std::size_t>(w * h * 4), 0.0f);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(kernel.size()); ++k) {
        // Signed, because it goes below zero near the left edge; an unsigned index would wrap.
        const std::int64_t from = x + k - radius;
        // A skipped sample counts as transparent. The remaining weights are not scaled up, so ink
        // near an edge fades out.
        if (from < 0 || from >= w) continue;
        for (std::int64_t c = 0; c < 4; ++c) {
          across[static_cast<std::size_t>((y * w + x) * 4 + c)] +=
              kernel[static_cast<std::size_t>(k)] * layer.bytes()[static_cast<std::size_t>((y * w + from) * 4 + c)];
        }
      }
    }
  }
  RgbaImage out(layer.width(), layer.height());
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      float sums[4] = {0, 0, 0, 0};
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(kernel.size()); ++k) {
        const std::int64_t from = y + k - radius;
        if (from < 0 || from >= h) continue;
        for (std::int64_t c = 0; c < 4; ++c) {
          sums[c] += kernel[static_cast<std::size_t>(k)] * across[static_cast<std::size_t>((from * w + x) * 4 + c)];
        }
      }
      // Clamped before the cast, since a sum that rounded to 256 would wrap to 0.
      const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
      out.set_pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                    {byte(sums[0]), byte(sums[1]), byte(sums[2]), byte(sums[3])});
    }
  }
  return out;
}

TEST(BlackLayerBlur, ABlurredBlockIsSymmetricAndKeepsItsInk) {
  // The 5 by 5 block covers 18 to 22, centred on pixel 20 of 41. With radius 5 its ink reaches 13
  // to 27, well inside the layer, so none is lost over an edge.
  RgbaImage layer(41, 41);
  for (std::uint32_t y = 18; y < 23; ++y) {
    for (std::uint32_t x = 18; x < 23; ++x) layer.set_pixel(x, y, {0, 0, 0, 200});
  }
  blur_black_layer(layer, 2);
  long sum = 0;
  long touched = 0;
  for (std::uint32_t y = 0; y < 41; ++y) {
    for (std::uint32_t x = 0; x < 41; ++x) {
      const Rgba p = layer.pixel(x, y);
      ASSERT_EQ(p, layer.pixel(40 - x, y)) << x << "," << y;
      ASSERT_EQ(p, layer.pixel(x, 40 - y)) << x << "," << y;
      ASSERT_EQ(p, layer.pixel(y, x)) << x << "," << y;
      EXPECT_EQ(p.r + p.g + p.b, 0);
      sum += p.a;
      touched += p.a > 0;
    }
  }
  EXPECT_LT(layer.pixel(20, 20).a, 200);
  EXPECT_GT(layer.pixel(20, 14).a, 0);  // within the radius of 5
  EXPECT_EQ(layer.pixel(20, 12).a, 0);  // beyond it
  // The block holds 25 * 200 = 5000 alpha. Rounding moves a pixel by at most half a level, so the
  // allowance grows with the number of touched pixels.
  EXPECT_LE(std::abs(sum - 25 * 200), touched / 2 + 1);
}

TEST(BlackLayerBlur, EqualsAFourChannelBlurOfTheWholeLayer) {
  RgbaImage layer(90, 50);
  // Ink near the corner and the edges, so the edge rule counts.
  for (std::uint32_t y = 0; y < 12; ++y) {
    // The largest alpha is 20 * 8 + 11 = 171, so the cast to a byte loses nothing.
    for (std::uint32_t x = 0; x < 9; ++x) layer.set_pixel(x, y, {0, 0, 0, static_cast<std::uint8_t>(20 * x + y)});
  }
  for (std::uint32_t y = 30; y < 50; ++y) layer.set_pixel(70 + y % 7, y, {0, 0, 0, 255});
  layer.set_pixel(45, 25, {0, 0, 0, 90});
  for (const float sigma : {1.0f, 3.0f, 8.4f}) {
    RgbaImage blurred = layer;
    blur_black_layer(blurred, sigma);
    const RgbaImage expected = four_channel_blur(layer, sigma);
    for (std::uint32_t y = 0; y < layer.height(); ++y) {
      for (std::uint32_t x = 0; x < layer.width(); ++x) {
        const Rgba got = blurred.pixel(x, y);
        const Rgba want = expected.pixel(x, y);
        ASSERT_EQ(got.r + got.g + got.b + want.r + want.g + want.b, 0) << sigma << " at " << x << "," << y;
        // One level of difference is allowed because float sums made in another way can round to
        // the neighbouring byte.
        ASSERT_LE(std::abs(got.a - want.a), 1) << sigma << " at " << x << "," << y;
      }
    }
  }
}

TEST(BlackLayerBlur, AnEmptyLayerStaysEmpty) {
  RgbaImage layer(20, 10);
  blur_black_layer(layer, 4);
  EXPECT_EQ(layer.bytes(), RgbaImage(20, 10).bytes());
}

}  // namespace
}  // namespace zuvo
