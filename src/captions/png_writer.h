// Encodes RGBA canvases as PNG and writes them as new files.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "captions/rgba_image.h"

namespace zuvo {

enum class PngChannels {
  rgba,  // 8-bit red, green, blue and alpha
  rgb,   // alpha dropped, as for an opaque contact sheet
};

Result<std::string> encode_png(const RgbaImage& image, PngChannels channels = PngChannels::rgba);

// Writes a new file: never replaces anything at `path`, and removes only what it created
// when it fails after creating the file.
Status write_png(const std::filesystem::path& path, const RgbaImage& image,
                 PngChannels channels = PngChannels::rgba);

}  // namespace zuvo
