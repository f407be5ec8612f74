// An 8-bit RGBA canvas with source-over compositing, for caption cards and contact sheets.
#pragma once

#include <cstdint>
#include <vector>

namespace zuvo {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// `source` over `destination`, both with straight (not premultiplied) alpha.
Rgba source_over(Rgba source, Rgba destination);

class RgbaImage {
 public:
  // Every pixel starts as `fill`, transparent black unless given.
  RgbaImage(std::uint32_t width, std::uint32_t height, Rgba fill = {});

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Rows top to bottom, each pixel as red, green, blue, alpha bytes.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  bool contains(std::int64_t x, std::int64_t y) const;
  // The pixel at (x, y), which must be inside the canvas.
  Rgba pixel(std::uint32_t x, std::uint32_t y) const;
  void set_pixel(std::uint32_t x, std::uint32_t y, Rgba colour);

  void fill(Rgba colour);
  // Source-over blends of one pixel, a rectangle and a whole layer; what falls outside is skipped.
  void blend_pixel(std::int64_t x, std::int64_t y, Rgba colour);
  void blend_rect(std::int64_t x, std::int64_t y, std::uint32_t width, std::uint32_t height, Rgba colour);
  void blend_image(const RgbaImage& layer, std::int64_t x, std::int64_t y);

 private:
  std::size_t offset(std::uint32_t x, std::uint32_t y) const {
    return (static_cast<std::size_t>(y) * width_ + x) * 4;
  }

  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zuvo
