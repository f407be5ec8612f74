/*
 * Builds output names and FFmpeg argument lists for pulling one picture out of a video, with an
 * optional smaller PNG from the same run. Both public argument builders share one helper and
 * differ in where they seek and whether they stop after one frame. Nothing is run here; the
 * functions only return text.
 */
#include "video/frames/frame_command.h"

#include <algorithm>
#include <cstdio>

#include "video/acceleration/decode_choice.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/frames/contact_sheet_geometry.h"

namespace zuvo {
namespace {

std::string two_digits_at_least(std::size_t number) {
  char text[32];
  // The width is a minimum, so 7 gives "07" and 100 gives "100".
  std::snprintf(text, sizeof text, "%02zu", number);
  return text;
}

}  // namespace

std::string tile_scale_filter() {
  const std::string side = std::to_string(kContactSheetTileLongSide);
  return "scale=" + side + ":" + side + ":force_original_aspect_ratio=decrease";
}

std::string frame_file_name(std::string_view prefix, std::size_t frame_number) {
  return std::string(prefix) + "-" + two_digits_at_least(frame_number) + ".jpg";
}

// Needs a number of at least 1, since the subtraction is unsigned and 0 would wrap to a huge
// value.
std::string tile_file_name(std::size_t frame_number) { return two_digits_at_least(frame_number - 1) + ".png"; }

std::string contact_sheet_file_name(std::string_view prefix) { return std::string(prefix) + "-sheet.png"; }

std::vector<std::string> single_image_output(const std::filesystem::path& path) {
  return {"-update", "1", path.string()};
}

namespace {

// The first frame from `seek_seconds` on, or, without a frame limit, every frame to the end,
// each replacing the one before under the image's name.
std::vector<std::string> frame_args(const FrameRun& run, double seek_seconds, bool first_frame_only) {
  // "-ss" before the input: seeking the input keeps each run short.
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-y", "-ss", ffmpeg_seconds(seek_seconds)};
  const auto input = decoded_input_args(run.decoding, run.input);
  args.insert(args.end(), input.begin(), input.end());
  // FFmpeg applies output options to the next output name only, so the limit is kept apart and
  // inserted once for each output, as the mapping is.
  std::vector<std::string> frame_limit;
  if (first_frame_only) frame_limit = {"-frames:v", "1"};
  args.insert(args.end(), {"-map", "0:v:0"});
  args.insert(args.end(), frame_limit.begin(), frame_limit.end());
  args.insert(args.end(), {"-q:v", "2"});
  std::string square_pixels;
  if (run.square_pixels) {
    square_pixels = "scale=" + frame_size_text(*run.square_pixels) + ",setsar=1";
    args.insert(args.end(), {"-vf", square_pixels});
    // The comma comes after the JPEG's own filter has been copied, and joins this chain to the
    // tile's scale below. Without a square-pixel size the string stays empty and the tile filter
    // stands alone.
    square_pixels += ",";
  }
  const auto jpeg = single_image_output(run.jpeg);
  args.insert(args.end(), jpeg.begin(), jpeg.end());
  if (run.tile) {
    args.insert(args.end(), {"-map", "0:v:0"});
    args.insert(args.end(), frame_limit.begin(), frame_limit.end());
    args.insert(args.end(), {"-vf", square_pixels + tile_scale_filter()});
    const auto tile = single_image_output(*run.tile);
    args.insert(args.end(), tile.begin(), tile.end());
  }
  return args;
}

}  // namespace

std::vector<std::string> frame_extraction_args(const FrameRun& run) {
  return frame_args(run, run.timestamp_seconds, true);
}

std::vector<std::string> last_frame_extraction_args(const FrameRun& run) {
  // The search start is held at 0 because a time under one second would go negative: 0.4 seeks to
  // 0, while 12.5 seeks to 11.5.
  return frame_args(run, std::max(0.0, run.timestamp_seconds - kLastFrameSearchSeconds), false);
}

}  // namespace zuvo
