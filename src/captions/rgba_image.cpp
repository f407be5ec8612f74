/*
 * Stores the canvas as one tightly packed byte array and does all compositing pixel by pixel.
 * Rectangles and layers are first clipped to the canvas, then each remaining pixel goes through
 * blend_pixel, which reads the old colour, combines it in source_over and stores the result.
 */
#include "captions/rgba_image.h"

#include <algorithm>
#include <cmath>

namespace zuvo {
namespace {

// Rounds to nearest, then clamps, so a float result slightly above 255 cannot wrap round to 0.
std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The span [start, start + length) clipped to [0, limit).
struct Span {
  std::int64_t begin;
  std::int64_t end;
};
// With limit 5, start -3 and length 10 give [0, 5), while start 8 and length 4 give the empty [5,
// 5), so loops over the span do nothing.
Span clip(std::int64_t start, std::int64_t length, std::int64_t limit) {
  return {std::clamp<std::int64_t>(start, 0, limit), std::clamp<std::int64_t>(start + length, 0, limit)};
}

}  // namespace

// The early returns also keep the division sound: out_alpha would be 0 only if both alphas were 0,
// and that case has already returned. Red 255 at alpha 128 over opaque black gives red 128 at
// alpha 255.
Rgba source_over(Rgba source, Rgba destination) {
  if (source.a == 255 || destination.a == 0) return source;
  if (source.a == 0) return destination;
  const float src_alpha = source.a / 255.0f;
  const float dst_alpha = destination.a / 255.0f;
  const float dst_weight = dst_alpha * (1.0f - src_alpha);
  const float out_alpha = src_alpha + dst_weight;
  const auto channel = [&](std::uint8_t src, std::uint8_t dst) {
    return to_byte((src * src_alpha + dst * dst_weight) / out_alpha);
  };
  return {channel(source.r, destination.r), channel(source.g, destination.g), channel(source.b, destination.b),
          to_byte(out_alpha * 255.0f)};
}

// The cast comes first so that the product is computed in size_t, not in 32 bits.
RgbaImage::RgbaImage(std::uint32_t width, std::uint32_t height, Rgba fill_colour)
    : width_(width), height_(height), bytes_(static_cast<std::size_t>(width) * height * 4) {
  fill(fill_colour);
}

bool RgbaImage::contains(std::int64_t x, std::int64_t y) const {
  return x >= 0 && y >= 0 && x < static_cast<std::int64_t>(width_) && y < static_cast<std::int64_t>(height_);
}

Rgba RgbaImage::pixel(std::uint32_t x, std::uint32_t y) const {
  const std::size_t at = offset(x, y);
  return {bytes_[at], bytes_[at + 1], bytes_[at + 2], bytes_[at + 3]};
}

// No bounds check: outside coordinates would index the wrong pixel or run past the array. Callers
// with unchecked positions use blend_pixel.
void RgbaImage::set_pixel(std::uint32_t x, std::uint32_t y, Rgba colour) {
  const std::size_t at = offset(x, y);
  bytes_[at] = colour.r;
  bytes_[at + 1] = colour.g;
  bytes_[at + 2] = colour.b;
  bytes_[at + 3] = colour.a;
}

void RgbaImage::fill(Rgba colour) {
  for (std::size_t at = 0; at < bytes_.size(); at += 4) {
    bytes_[at] = colour.r;
    bytes_[at + 1] = colour.g;
    bytes_[at + 2] = colour.b;
    bytes_[at + 3] = colour.a;
  }
}

// Coordinates stay signed until the test has passed; narrowing a negative one earlier would turn
// it into a large unsigned value.
void RgbaImage::blend_pixel(std::int64_t x, std::int64_t y, Rgba colour) {
  if (!contains(x, y)) return;
  const auto ux = static_cast<std::uint32_t>(x);
  const auto uy = static_cast<std::uint32_t>(y);
  set_pixel(ux, uy, source_over(colour, pixel(ux, uy)));
}

void RgbaImage::blend_rect(std::int64_t x, std::int64_t y, std::uint32_t width, std::uint32_t height, Rgba colour) {
  const Span columns = clip(x, width, width_);
  const Span rows = clip(y, height, height_);
  for (std::int64_t row = rows.begin; row < rows.end; ++row) {
    for (std::int64_t column = columns.begin; column < columns.end; ++column) blend_pixel(column, row, colour);
  }
}

void RgbaImage::blend_image(const RgbaImage& layer, std::int64_t x, std::int64_t y) {
  const Span columns = clip(x, layer.width(), width_);
  const Span rows = clip(y, layer.height(), height_);
  for (std::int64_t row = rows.begin; row < rows.end; ++row) {
    for (std::int64_t column = columns.begin; column < columns.end; ++column) {
      // Clipping keeps column - x and row - y inside the layer. A layer placed at x = -3 is read
      // from its column 3 onwards.
      const Rgba source = layer.pixel(static_cast<std::uint32_t>(column - x), static_cast<std::uint32_t>(row - y));
      blend_pixel(column, row, source);
    }
  }
}

}  // namespace zuvo
