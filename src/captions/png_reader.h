// Reads PNG files into RGBA canvases: the contact sheet's tiles, which FFmpeg wrote.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "captions/rgba_image.h"

namespace zuvo {

// Any PNG colour type, converted to 8-bit RGBA; an image without alpha comes out opaque.
// Fails with libpng's description of the problem.
Result<RgbaImage> read_png_file(const std::filesystem::path& path);

}  // namespace zuvo
