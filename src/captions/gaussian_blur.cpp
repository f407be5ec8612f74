/*
 * Blurs the alpha of a black layer in two one-dimensional passes. blur_black_layer finds the inked
 * box, grows it by the kernel radius and copies its alpha into a float buffer. The row pass adds
 * into a second buffer, and the column pass reads that one and writes rounded alpha into the
 * layer, so written pixels do not feed back into the sums. The row pass does not move ink between
 * rows, so one set of row flags serves both passes.
 */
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
  // Starts inside out, with left at the width and right at 0, so the first inked pixel sets all
  // four sides and a fully transparent layer yields an empty box.
  InkBox box{layer.width(), layer.height(), 0, 0};
  const auto& bytes = layer.bytes();
  for (std::int64_t y = 0; y < layer.height(); ++y) {
    for (std::int64_t x = 0; x < layer.width(); ++x) {
      // Alpha is the fourth byte of each pixel; any value above zero counts as ink.
      if (bytes[static_cast<std::size_t>((y * layer.width() + x) * 4 + 3)] == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

// Clamps before narrowing, as a value outside 0..255 would wrap in the cast.
std::uint8_t alpha_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::size_t gaussian_kernel_length(float sigma) {
  // For sigma 1 the expression is about 4.33, cut to 4, and setting the low bit makes it 5. An odd
  // length gives the kernel a single middle weight.
  const float length = std::max(((sigma - 0.8f) / 0.3f + 1.0f) * 2.0f + 1.0f, 3.0f);
  return static_cast<std::size_t>(length) | 1U;
}

// Needs a sigma above zero, since the exponent divides by its square.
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
  // With weights that sum to 1, an evenly filled area wider than the kernel keeps its alpha in the
  // middle.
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

  // Rows, then columns; samples beyond the box are transparent. Each output adds its terms in
  // kernel order, as a direct sum would, but the loops run along the rows so they vectorise, and
  // rows without ink (their terms are all +0) are skipped.
  std::vector<char> row_has_ink(static_cast<std::size_t>(box_height));
  // The flags are taken from the source, before any blurring.
  for (std::int64_t y = 0; y < box_height; ++y) {
    const auto row = source.begin() + y * box_width;
    row_has_ink[static_cast<std::size_t>(y)] = std::any_of(row, row + box_width, [](float a) { return a != 0.0f; });
  }
  std::vector<float> across(source.size(), 0.0f);
  for (std::int64_t y = 0; y < box_height; ++y) {
    // A skipped row keeps the zeros that across was filled with.
    if (!row_has_ink[static_cast<std::size_t>(y)]) continue;
    const float* row = &source[static_cast<std::size_t>(y * box_width)];
    float* sums = &across[static_cast<std::size_t>(y * box_width)];
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(kernel.size()); ++k) {
      const float weight = kernel[static_cast<std::size_t>(k)];
      const std::int64_t shift = k - radius;
      // The limits keep x + shift inside the row. With radius 2, k = 0 gives shift -2, so x starts
      // at 2 and reads column 0; k = 4 gives shift 2, so x stops two short of the width. If the
      // shift exceeds the box width, the range is empty.
      const std::int64_t begin = std::max<std::int64_t>(0, -shift);
      const std::int64_t end = std::min<std::int64_t>(box_width, box_width - shift);
      for (std::int64_t x = begin; x < end; ++x) sums[x] += weight * row[x + shift];
    }
  }
  // Columns in strips narrow enough that a strip of every row stays in cache.
  constexpr std::int64_t kStripWidth = 256;
  std::vector<float> column_sums(static_cast<std::size_t>(kStripWidth));
  for (std::int64_t strip = 0; strip < box_width; strip += kStripWidth) {
    // The last strip takes what is left: a box 600 wide is handled as 256, 256 and 88.
    const std::int64_t strip_width = std::min(kStripWidth, box_width - strip);
    for (std::int64_t y = 0; y < box_height; ++y) {
      // The buffer is reused for each output row, so the sums of the previous one must be cleared.
      std::fill(column_sums.begin(), column_sums.end(), 0.0f);
      // first and last keep source_row within the box. With radius 2 and y = 0, k starts at 2,
      // which is source row 0; near the bottom, last stops k at row box_height - 1.
      const std::int64_t first = std::max<std::int64_t>(0, radius - y);
      const std::int64_t last = std::min<std::int64_t>(kernel.size(), box_height - y + radius);
      for (std::int64_t k = first; k < last; ++k) {
        const std::int64_t source_row = y + k - radius;
        if (!row_has_ink[static_cast<std::size_t>(source_row)]) continue;
        const float weight = kernel[static_cast<std::size_t>(k)];
        const float* row = &across[static_cast<std::size_t>(source_row * box_width + strip)];
        for (std::int64_t x = 0; x < strip_width; ++x) column_sums[static_cast<std::size_t>(x)] += weight * row[x];
      }
      for (std::int64_t x = 0; x < strip_width; ++x) {
        // Rounding to a byte happens only here, after both passes, so the row pass adds no
        // rounding to whole alpha steps.
        layer.set_pixel(static_cast<std::uint32_t>(box.left + strip + x), static_cast<std::uint32_t>(box.top + y),
                        {0, 0, 0, alpha_byte(column_sums[static_cast<std::size_t>(x)])});
      }
    }
  }
}

}  // namespace zuvo
