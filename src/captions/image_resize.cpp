#include "captions/image_resize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zuvo {
namespace {

constexpr std::size_t kChannels = 4;
// The triangle filter reaches one source pixel either side at scale 1.
constexpr double kTriangleSupport = 1.0;

// The source pixels one destination pixel draws on, with normalised weights.
struct Taps {
  std::size_t first = 0;
  std::vector<double> weights;
};

// Destination pixel i covers source [i * ratio, (i + 1) * ratio); its centre is sampled
// with the filter stretched by the ratio when shrinking.
std::vector<Taps> taps_for(std::uint32_t source_size, std::uint32_t target_size) {
  const double ratio = static_cast<double>(source_size) / target_size;
  const double stretch = std::max(1.0, ratio);
  const double support = kTriangleSupport * stretch;
  std::vector<Taps> out(target_size);
  for (std::uint32_t i = 0; i < target_size; ++i) {
    const double centre = (i + 0.5) * ratio;
    const auto left = static_cast<std::int64_t>(std::floor(centre - support));
    const auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    const std::int64_t first = std::clamp<std::int64_t>(left, 0, source_size - 1);
    const std::int64_t last = std::clamp<std::int64_t>(right, 0, source_size - 1);
    Taps taps;
    taps.first = static_cast<std::size_t>(first);
    double total = 0;
    for (std::int64_t s = first; s <= last; ++s) {
      const double distance = std::abs((s + 0.5 - centre) / stretch);
      const double weight = std::max(0.0, 1.0 - distance);
      taps.weights.push_back(weight);
      total += weight;
    }
    if (total > 0) {
      for (auto& weight : taps.weights) weight /= total;
    }
    out[i] = std::move(taps);
  }
  return out;
}

std::uint8_t to_byte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t source_width = image.width();
  const std::uint32_t source_height = image.height();
  // At scale 1 each pixel's only weight is its own: the filter would give the same bytes.
  if (width == source_width && height == source_height) return image;
  const auto& source = image.bytes();
  // Horizontal pass into a float buffer of width x source_height, then vertical.
  const auto across = taps_for(source_width, width);
  std::vector<double> middle(static_cast<std::size_t>(width) * source_height * kChannels, 0.0);
  for (std::uint32_t y = 0; y < source_height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& taps = across[x];
      double* out = &middle[(static_cast<std::size_t>(y) * width + x) * kChannels];
      for (std::size_t t = 0; t < taps.weights.size(); ++t) {
        const std::size_t at = (static_cast<std::size_t>(y) * source_width + taps.first + t) * kChannels;
        for (std::size_t c = 0; c < kChannels; ++c) out[c] += taps.weights[t] * source[at + c];
      }
    }
  }
  const auto down = taps_for(source_height, height);
  RgbaImage resized(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& taps = down[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      std::array<double, kChannels> sum{};
      for (std::size_t t = 0; t < taps.weights.size(); ++t) {
        const double* in = &middle[((taps.first + t) * width + x) * kChannels];
        for (std::size_t c = 0; c < kChannels; ++c) sum[c] += taps.weights[t] * in[c];
      }
      resized.set_pixel(x, y, {to_byte(sum[0]), to_byte(sum[1]), to_byte(sum[2]), to_byte(sum[3])});
    }
  }
  return resized;
}

}  // namespace zuvo
