// The names and the FFmpeg command line of one extracted review frame.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "video/acceleration/acceleration_report.h"
#include "video/media/frame_size.h"

namespace zuvo {

// A contact-sheet tile's bound as FFmpeg's scale takes it: both sides at most 480, aspect kept.
std::string tile_scale_filter();

// "<prefix>-01.jpg" for frame 1: the number from 1, at least two digits.
std::string frame_file_name(std::string_view prefix, std::size_t frame_number);
// "00.png" for frame 1: tiles count from 0.
std::string tile_file_name(std::size_t frame_number);
// "<prefix>-sheet.png".
std::string contact_sheet_file_name(std::string_view prefix);

// FFmpeg's image muxer reads an output name as a pattern: "%d" becomes the frame number and
// a name with a "%" but no valid pattern is taken literally, so no escaping of "%" holds for
// every name. "-update 1" makes the muxer write the one image under the name as given.
std::vector<std::string> single_image_output(const std::filesystem::path& path);

struct FrameRun {
  double timestamp_seconds = 0;
  // The input's decode probe: VideoToolbox when it verified it, else none.
  InputAcceleration decoding;
  std::filesystem::path input;
  std::filesystem::path jpeg;
  // The contact-sheet tile the same run writes, when a sheet was asked for.
  std::optional<std::filesystem::path> tile;
  // The picture in square pixels, where its stored pixels are not square (DV widescreen's
  // 720x576 shown 16:9): the frame is written so, and the tile made from it, since few
  // viewers read a JPEG's own pixel shape.
  std::optional<FrameSize> square_pixels = std::nullopt;
};

// Input seeking to the time, one frame of the first video stream as a JPEG and, with a
// tile, the same frame bounded to 480 pixels as a PNG. No "-noautorotate": frames come out
// as displayed. "-y" only meets the empty partial file the call created for the JPEG, and
// the tile in the call's private scratch folder.
std::vector<std::string> frame_extraction_args(const FrameRun& run);

// How far before the time the search for the last frame begins: a time after the last
// frame's start (FFmpeg's seek then passes every frame and writes nothing) shows that frame
// when the picture ends at most this long before the time.
inline constexpr double kLastFrameSearchSeconds = 1.0;

// The frame shown at a time after the last frame's start: seeking kLastFrameSearchSeconds
// earlier (or to 0), every frame to the end is written over the one before, so the last
// frame is the image that stays.
std::vector<std::string> last_frame_extraction_args(const FrameRun& run);

}  // namespace zuvo
