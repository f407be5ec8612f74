#include "captions/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zuvo {
namespace {

struct InkBox {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;  // exclusive
  std::int64_t bottom = 0;  // exclusive
  bool empty() const { return right <= left || bottom <= top; }
};

InkBox inked_alpha_box(const RgbaImage& layer) {
  InkBox box{layer.width(), layer.height(), 0, 0};
  const auto& bytes = layer.bytes();
  for (std::int64_t y = 0; y < layer.height(); ++y) {
    for (std::int64_t x = 0; x < layer.width(); ++x) {
      if (bytes[static_cast<std::size_t>((y * layer.width() + x) * 4 + 3)] == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

std::uint8_t alpha_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::size_t gaussian_kernel_length(float sigma) {
  const float length = std::max(((sigma - 0.8f) / 0.3f + 1.0f) * 2.0f + 1.0f, 3.0f);
  return static_cast<std::size_t>(length) | 1U;
}

std::vector<float> gaussian_kernel(float sigma) {
  const std::size_t length = gaussian_kernel_length(sigma);
  const auto radius = static_cast<float>(length / 2);
  std::vector<float> weights(length);
  float sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const float distance = static_cast<float>(i) - radius;
    weights[i] = std::exp(-(distance * distance) / (2.0f * sigma * sigma));
    sum += weights[i];
  }
  for (float& weight : weights) weight /= sum;
  return weights;
}

void blur_black_layer(RgbaImage& layer, float sigma) {
  const InkBox ink = inked_alpha_box(layer);
  if (ink.empty()) return;
  const std::vector<float> kernel = gaussian_kernel(sigma);
  const auto radius = static_cast<std::int64_t>(kernel.size() / 2);
  // Outside the ink grown by the radius every sum is 0, so the rest stays transparent.
  const InkBox box{std::max<std::int64_t>(ink.left - radius, 0), std::max<std::int64_t>(ink.top - radius, 0),
                   std::min<std::int64_t>(ink.right + radius, layer.width()),
                   std::min<std::int64_t>(ink.bottom + radius, layer.height())};
  const std::int64_t box_width = box.right - box.left;
  const std::int64_t box_height = box.bottom - box.top;

  std::vector<float> source(static_cast<std::size_t>(box_width * box_height));
  for (std::int64_t y = 0; y < box_height; ++y) {
    for (std::int64_t x = 0; x < box_width; ++x) {
      source[static_cast<std::size_t>(y * box_width + x)] =
          layer.pixel(static_cast<std::uint32_t>(box.left + x), static_cast<std::uint32_t>(box.top + y)).a;
    }
  }

  // Rows, then columns; samples beyond the box are transparent.
  std::vector<float> across(source.size());
  for (std::int64_t y = 0; y < box_height; ++y) {
    const float* row = &source[static_cast<std::size_t>(y * box_width)];
    for (std::int64_t x = 0; x < box_width; ++x) {
      const std::int64_t first = std::max<std::int64_t>(0, radius - x);
      const std::int64_t last = std::min<std::int64_t>(kernel.size(), box_width - x + radius);
      float sum = 0;
      for (std::int64_t k = first; k < last; ++k) sum += kernel[static_cast<std::size_t>(k)] * row[x + k - radius];
      across[static_cast<std::size_t>(y * box_width + x)] = sum;
    }
  }
  std::vector<float> column_sums(static_cast<std::size_t>(box_width));
  for (std::int64_t y = 0; y < box_height; ++y) {
    std::fill(column_sums.begin(), column_sums.end(), 0.0f);
    const std::int64_t first = std::max<std::int64_t>(0, radius - y);
    const std::int64_t last = std::min<std::int64_t>(kernel.size(), box_height - y + radius);
    for (std::int64_t k = first; k < last; ++k) {
      const float weight = kernel[static_cast<std::size_t>(k)];
      const float* row = &across[static_cast<std::size_t>((y + k - radius) * box_width)];
      for (std::int64_t x = 0; x < box_width; ++x) column_sums[static_cast<std::size_t>(x)] += weight * row[x];
    }
    for (std::int64_t x = 0; x < box_width; ++x) {
      layer.set_pixel(static_cast<std::uint32_t>(box.left + x), static_cast<std::uint32_t>(box.top + y),
                      {0, 0, 0, alpha_byte(column_sums[static_cast<std::size_t>(x)])});
    }
  }
}

}  // namespace zuvo
