#include "video/frames/frame_command.h"

#include <cstdio>

#include "video/acceleration/decode_choice.h"
#include "video/ffmpeg_numbers.h"
#include "video/frames/contact_sheet_geometry.h"

namespace zuvo {
namespace {

std::string two_digits_at_least(std::size_t number) {
  char text[32];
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

std::string tile_file_name(std::size_t frame_number) { return two_digits_at_least(frame_number - 1) + ".png"; }

std::string contact_sheet_file_name(std::string_view prefix) { return std::string(prefix) + "-sheet.png"; }

std::vector<std::string> single_image_output(const std::filesystem::path& path) {
  return {"-update", "1", path.string()};
}

std::vector<std::string> frame_extraction_args(const FrameRun& run) {
  // "-ss" before the input: seeking the input keeps each run short.
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-y", "-ss", ffmpeg_seconds(run.timestamp_seconds)};
  const auto input = decoded_input_args(run.decoding, run.input);
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-map", "0:v:0", "-frames:v", "1", "-q:v", "2"});
  const auto jpeg = single_image_output(run.jpeg);
  args.insert(args.end(), jpeg.begin(), jpeg.end());
  if (run.tile) {
    args.insert(args.end(), {"-map", "0:v:0", "-frames:v", "1", "-vf", tile_scale_filter()});
    const auto tile = single_image_output(*run.tile);
    args.insert(args.end(), tile.begin(), tile.end());
  }
  return args;
}

}  // namespace zuvo
