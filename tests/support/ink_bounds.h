#pragma once

#include <algorithm>
#include <cstdint>

#include "captions/rgba_image.h"

namespace zuvo::testing {

struct InkBounds {
  std::int64_t left = -1, top = -1, right = -1, bottom = -1;  // right and bottom exclusive; -1 when no ink
  friend bool operator==(const InkBounds&, const InkBounds&) = default;
};

// The smallest box holding every pixel for which `is_ink` holds.
template <typename IsInk>
InkBounds ink_bounds_where(const RgbaImage& image, IsInk is_ink) {
  InkBounds out;
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      if (!is_ink(image.pixel(x, y))) continue;
      if (out.left < 0) out = {x, y, x + 1, y + 1};
      out.left = std::min<std::int64_t>(out.left, x);
      out.top = std::min<std::int64_t>(out.top, y);
      out.right = std::max<std::int64_t>(out.right, x + 1);
      out.bottom = std::max<std::int64_t>(out.bottom, y + 1);
    }
  }
  return out;
}

}  // namespace zuvo::testing
