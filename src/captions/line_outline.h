// A text line's outline: the line composited at every offset of a square around it.
#pragma once

#include <cstdint>

#include "captions/rgba_image.h"
#include "captions/text_drawing.h"

namespace zuvo {

// The same pixels as blend_line_coverage of the line at (x + dx, y + dy) for every whole dx and
// dy from -reach to reach except (0, 0), one after another, up to 8-bit rounding; but each
// canvas pixel is blended once, so the cost does not grow with the square. A reach of 0 or
// less draws nothing.
void blend_line_outline(RgbaImage& canvas, const LineCoverage& line, std::int64_t x, std::int64_t y,
                        std::int64_t reach, Rgba colour);

}  // namespace zuvo
