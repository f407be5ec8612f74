/*
 * Supplies video fixtures for composition tests and reads single pictures back as RGBA pixels.
 * Fixtures go from a recipe through cached_fixture. Pictures, from a video at a given time or from
 * a still, go through FFmpeg into a temporary PNG that read_png_file loads.
 */
#include "support/composition_fixtures.h"

#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "captions/png_reading.h"
#include "support/media_fixtures.h"

namespace zuvo::testing {
namespace {

FixtureRecipe recipe_for(CompositionMedia kind) {
  switch (kind) {
    case CompositionMedia::full_hd_video:
      // 10 fps for 0.7 s gives the 7 frames in the file name.
      return {"full_hd_video_7_frames.mp4",
              {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=10:duration=0.7", "-c:v", "libx264", "-preset",
               "ultrafast", "-pix_fmt", "yuv420p"}};
    // 30 fps for 3 s gives 90 frames. The sine source is mono, so "-ac 2" makes the audio stereo.
    case CompositionMedia::red_clip_30fps:
      return {"red_clip_30fps.mp4",
              {"-f", "lavfi", "-i", "color=c=red:size=640x360:rate=30:duration=3", "-f", "lavfi", "-i",
               "sine=frequency=660:sample_rate=44100:duration=3", "-ac", "2", "-c:v", "libx264", "-preset",
               "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}};
  }
  throw std::logic_error("unknown composition fixture");
}

// The caller's arguments end with the output path. "-y" replaces an existing file, since
// "-nostdin" leaves no way to answer a prompt.
void run_ffmpeg(std::vector<std::string> args) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  command.args.insert(command.args.end(), args.begin(), args.end());
  const auto output = run_blocking(command);
  if (!output.exit.success()) throw std::runtime_error("ffmpeg failed: " + output.stderr_lines.kept_text());
}

// `input_args` end with the input; FFmpeg writes its first picture as a PNG to read back.
RgbaImage decode_through_png(std::vector<std::string> input_args, const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  // The process id keeps test processes that share a scratch folder apart; calls within one
  // process reuse the name.
  const auto png = scratch / ("picture-" + std::to_string(::getpid()) + ".png");
  // "-update 1" lets the image writer take a plain file name instead of a numbered pattern.
  input_args.insert(input_args.end(), {"-frames:v", "1", "-update", "1", png.string()});
  run_ffmpeg(std::move(input_args));
  auto decoded = read_png_file(png);
  // Removed before the result is checked, so an unreadable PNG is not left behind.
  std::filesystem::remove(png);
  if (!decoded.ok) throw std::runtime_error("cannot read the decoded picture: " + decoded.message);
  return decoded.image;
}

}  // namespace

std::filesystem::path composition_fixture(CompositionMedia kind) { return cached_fixture(recipe_for(kind)); }

std::filesystem::path copy_composition_fixture(CompositionMedia kind, const std::filesystem::path& folder,
                                               const std::string& name) {
  return copy_fixture_file(composition_fixture(kind), folder, name);
}

RgbaImage decoded_picture(const std::filesystem::path& media, double seconds, const std::filesystem::path& scratch) {
  // "-ss" stands before "-i" to seek in the input.
  return decode_through_png({"-ss", std::to_string(seconds), "-i", media.string()}, scratch);
}

// Input seeking on a still image finds nothing to decode, even at 0.
RgbaImage decoded_still(const std::filesystem::path& image, const std::filesystem::path& scratch) {
  return decode_through_png({"-i", image.string()}, scratch);
}

// The margins leave room for colour shifts from lossy YUV coding; alpha is ignored.
bool is_strong_red(Rgba pixel) { return pixel.r > 200 && pixel.g < 60 && pixel.b < 60; }

}  // namespace zuvo::testing
