// Real media for the B-roll, transition and frame tests, made with FFmpeg on first
// use and cached beside the shared media fixtures; and a way to look at rendered pixels.
#pragma once

#include <filesystem>
#include <string>

#include "captions/rgba_image.h"

namespace zuvo::testing {

enum class CompositionMedia {
  full_hd_video,   // 1920x1080, 10 fps, 0.7 s (seven frames), H.264 without audio
  red_clip_30fps,  // 640x360 solid red, 30 fps, 3 s, H.264 + AAC: a B-roll, or a second clip of another size and rate
};

// The cached file; generated on first use. Throws when FFmpeg fails.
std::filesystem::path composition_fixture(CompositionMedia kind);

std::filesystem::path copy_composition_fixture(CompositionMedia kind, const std::filesystem::path& folder,
                                               const std::string& name);

// The picture of a video at `seconds` as FFmpeg displays it (rotation applied), decoded
// through a PNG written into `scratch`.
RgbaImage decoded_picture(const std::filesystem::path& media, double seconds, const std::filesystem::path& scratch);
// A still image (JPEG, PNG) whole, the same way.
RgbaImage decoded_still(const std::filesystem::path& image, const std::filesystem::path& scratch);

// Red dominates green and blue by a wide margin (a B-roll pixel, not a test pattern's).
bool is_strong_red(Rgba pixel);

}  // namespace zuvo::testing
