// Pictures stored with pixels that are not square (PAL DV widescreen's 720x576 shown 16:9, an
// MPEG-2 program stream's the same, HDV-style 720x540 H.264 with 4:3 pixels, and such a picture
// turned a quarter by its display matrix) keep the shape they are shown at in every render that
// joins, lays or draws on pictures. Each source shows a white box that is square on screen;
// each output must show it square too. Real FFmpeg on small generated media, through the tools
// as an assistant calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/float_word.h"
#include "support/composition_fixtures.h"
#include "support/ink_bounds.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// A box's width over its height as shown; 1 is square on screen.
constexpr double kShapeTolerance = 0.01;

struct NonSquareSource {
  std::string name;
  std::string extension;
  // As stored: the size and the pixels' shape (as setsar takes it, and its value).
  int width = 0;
  int height = 0;
  std::string sar;
  double pixel_ratio = 1;
  std::vector<std::string> encoding;
  // The display matrix turns it a quarter: shown 396x720, upright pixels 3:4.
  bool turned = false;

  int upright_width() const { return turned ? height : width; }
  int upright_height() const { return turned ? width : height; }
  double upright_pixel_ratio() const { return turned ? 1 / pixel_ratio : pixel_ratio; }
  int shown_width() const { return static_cast<int>(std::lround(upright_width() * upright_pixel_ratio())); }
  int shown_height() const { return upright_height(); }
};

// Dark grey with a white box in the middle: `box_width` x `box_height` stored pixels.
std::vector<std::string> boxed_picture(int width, int height, int box_width, int box_height, const std::string& sar) {
  return {"-f", "lavfi", "-i",
          "color=c=0x202020:s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=25:d=2", "-f", "lavfi",
          "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-vf",
          "drawbox=x=" + std::to_string((width - box_width) / 2) + ":y=" + std::to_string((height - box_height) / 2) +
              ":w=" + std::to_string(box_width) + ":h=" + std::to_string(box_height) + ":c=white:t=fill,setsar=" + sar +
              ",format=yuv420p",
          "-ac", "2"};
}

const std::vector<std::string> kH264AacAsStored = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};

const NonSquareSource kSources[] = {
    // 64:45 pixels: a box 256 shown is 180 stored.
    {"dv_widescreen", "avi", 720, 576, "64/45", 64.0 / 45, {"-c:v", "dvvideo", "-aspect", "16:9", "-c:a", "pcm_s16le"}},
    {"mpeg2_program_stream", "mpg", 720, 576, "64/45", 64.0 / 45,
     {"-c:v", "mpeg2video", "-b:v", "4M", "-flags", "+ildct+ilme", "-top", "1", "-aspect", "16:9", "-c:a", "mp2"}},
    // 4:3 pixels: a box 240 shown is 180 stored.
    {"hdv_h264", "mp4", 720, 540, "4/3", 4.0 / 3, kH264AacAsStored},
    {"hdv_h264_turned", "mp4", 720, 528, "4/3", 4.0 / 3, kH264AacAsStored, true},
};

void PrintTo(const NonSquareSource& source, std::ostream* out) { *out << source.name; }

fs::path source_file(const NonSquareSource& source) {
  const int box_height = source.height / 2 - source.height / 2 % 2;
  const int box_width = static_cast<int>(std::lround(box_height / source.pixel_ratio));
  auto args = boxed_picture(source.width, source.height, box_width, box_height, source.sar);
  args.insert(args.end(), source.encoding.begin(), source.encoding.end());
  const fs::path stored = testing::cached_fixture({"pixels_" + source.name + "_stored." + source.extension, args});
  if (!source.turned) return stored;
  return testing::cached_fixture({"pixels_" + source.name + "." + source.extension,
                                  {"-i", stored.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"}});
}

// The same picture in square pixels at the size it is shown at.
fs::path square_twin(const NonSquareSource& source) {
  const int box = std::min(source.shown_width(), source.shown_height()) / 2 / 2 * 2;
  auto args = boxed_picture(source.shown_width(), source.shown_height(), box, box, "1");
  args.insert(args.end(), kH264AacAsStored.begin(), kH264AacAsStored.end());
  return testing::cached_fixture({"pixels_" + source.name + "_square_twin.mp4", args});
}

// 640x360 in square pixels with a box square on screen.
fs::path square_clip() {
  auto args = boxed_picture(640, 360, 160, 160, "1");
  args.insert(args.end(), kH264AacAsStored.begin(), kH264AacAsStored.end());
  return testing::cached_fixture({"pixels_square_640x360.mp4", args});
}

// A file's first video stream: its stored size and its pixels' shape, as FFprobe reads them.
struct StreamShape {
  int width = 0;
  int height = 0;
  double pixel_ratio = 1;
};

StreamShape stream_shape(const fs::path& file) {
  const Json stream = Json::parse(testing::tool_output(
      "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,sample_aspect_ratio",
                  "-of", "json", file.string()}))["streams"][0];
  StreamShape out{stream["width"], stream["height"]};
  const std::string sar = stream.value("sample_aspect_ratio", "1:1");
  const auto colon = sar.find(':');
  const double num = parse_float_word(sar.substr(0, colon)).value();
  const double den = parse_float_word(sar.substr(colon + 1)).value();
  if (num > 0 && den > 0) out.pixel_ratio = num / den;
  return out;
}

// The box around a picture's white pixels.
testing::InkBounds bright_bounds(const RgbaImage& picture) {
  return testing::ink_bounds_where(picture, [](Rgba pixel) { return pixel.r > 200 && pixel.g > 200 && pixel.b > 200; });
}

class PixelShapeTest : public testing::ServedToolsTest, public ::testing::WithParamInterface<NonSquareSource> {
 protected:
  std::string add(const fs::path& file, const std::string& name) {
    testing::copy_fixture_file(file, workspace_.root(), name);
    return name;
  }
  std::string add_source() { return add(source_file(GetParam()), "source." + GetParam().extension); }
  fs::path output_of(const Json& result) { return workspace_.path(result["output_path"].get<std::string>()); }
  // Each output is read once however many checks look at it: every read starts a child.
  const StreamShape& shape_of(const fs::path& file) {
    auto [at, fresh] = shapes_.try_emplace(file);
    if (fresh) at->second = stream_shape(file);
    return at->second;
  }
  const RgbaImage& picture_at(const fs::path& file, double seconds) {
    const auto key = std::make_pair(file, seconds);
    if (const auto at = pictures_.find(key); at != pictures_.end()) return at->second;
    return pictures_.emplace(key, testing::decoded_picture(file, seconds, scratch_.root())).first->second;
  }

  // The white box of `file` at `seconds`, as shown: its width over its height.
  double shown_box_shape(const fs::path& file, double seconds) {
    const StreamShape shape = shape_of(file);
    const auto box = bright_bounds(picture_at(file, seconds));
    EXPECT_GE(box.left, 0) << "no box at " << seconds << " s";
    if (box.left < 0) return 0;
    return static_cast<double>(box.right - box.left) * shape.pixel_ratio / static_cast<double>(box.bottom - box.top);
  }

  // 0.2-0.9 s of `first` joined to 1.1-1.9 s of `second`.
  Json joined(const std::string& first, const std::string& second, const std::string& kind) {
    return rendered("video_render_transition", {{"first_input_path", first},
                                                {"first_range", {{"start_seconds", 0.2}, {"end_seconds", 0.9}}},
                                                {"second_input_path", second},
                                                {"second_range", {{"start_seconds", 1.1}, {"end_seconds", 1.9}}},
                                                {"transition", kind},
                                                {"output_name", kind + ".mp4"}});
  }

  // The output is the source upright: its stored size and pixels, turned with it.
  void expect_source_shape(const fs::path& output) {
    const StreamShape shape = shape_of(output);
    EXPECT_EQ(shape.width, GetParam().upright_width());
    EXPECT_EQ(shape.height, GetParam().upright_height());
    EXPECT_NEAR(shape.pixel_ratio, GetParam().upright_pixel_ratio(), 1e-6);
  }

  testing::TempWorkspace scratch_;
  std::map<fs::path, StreamShape> shapes_;
  std::map<std::pair<fs::path, double>, RgbaImage> pictures_;
};

TEST_P(PixelShapeTest, ATransitionOfTwoRangesKeepsTheShownShape) {
  const std::string input = add_source();
  const Json result = joined(input, input, "dissolve");
  ASSERT_FALSE(result.is_null());
  const fs::path output = output_of(result);
  expect_source_shape(output);
  // Inside each clip, away from the dissolve.
  EXPECT_NEAR(shown_box_shape(output, 0.1), 1, kShapeTolerance);
  EXPECT_NEAR(shown_box_shape(output, 1.0), 1, kShapeTolerance);
}

TEST_P(PixelShapeTest, ASecondClipIsFittedByItsShownShape) {
  const std::string square = add(square_clip(), "square.mp4");
  const std::string source = add_source();
  // After a square-pixel 16:9 first clip, in square pixels.
  Json result = joined(square, source, "hard_cut");
  ASSERT_FALSE(result.is_null());
  fs::path output = output_of(result);
  EXPECT_EQ(shape_of(output).pixel_ratio, 1);
  EXPECT_NEAR(shown_box_shape(output, 0.3), 1, kShapeTolerance);
  EXPECT_NEAR(shown_box_shape(output, 1.1), 1, kShapeTolerance);
  if (!GetParam().turned) {
    // Shown 16:9 too (the HDV-style 960x540 included), it fills the frame: no bars at its sides.
    const RgbaImage second_picture = picture_at(output, 1.1);
    EXPECT_LT(std::abs(static_cast<int>(second_picture.pixel(2, 180).r) - 0x20), 12);
  }

  // Before it, the square-pixel clip is brought into the source's pixels.
  result = joined(source, square, "dissolve");
  ASSERT_FALSE(result.is_null());
  output = output_of(result);
  expect_source_shape(output);
  EXPECT_NEAR(shown_box_shape(output, 0.1), 1, kShapeTolerance);
  EXPECT_NEAR(shown_box_shape(output, 1.0), 1, kShapeTolerance);
}

TEST_P(PixelShapeTest, BrollWindowsAreFittedByTheirShownShape) {
  const Json window = {{"start_seconds", 0.3}, {"end_seconds", 1.7}, {"b_roll_start_seconds", 0.3}};
  // The source as the A-roll, a square-pixel B-roll over it: the output keeps the A-roll's pixels.
  const std::string a_roll = add_source();
  const std::string square = add(square_clip(), "square.mp4");
  Json result = rendered("video_render_broll", {{"a_roll_path", a_roll},
                                                {"b_roll_path", square},
                                                {"placements", {window}},
                                                {"output_name", "over-source.mp4"}});
  ASSERT_FALSE(result.is_null());
  expect_source_shape(output_of(result));
  // Between the fades, the B-roll's own box.
  EXPECT_NEAR(shown_box_shape(output_of(result), 1.0), 1, kShapeTolerance);

  // The source as the B-roll of a square-pixel A-roll.
  result = rendered("video_render_broll", {{"a_roll_path", square},
                                           {"b_roll_path", a_roll},
                                           {"placements", {window}},
                                           {"output_name", "source-over.mp4"}});
  ASSERT_FALSE(result.is_null());
  EXPECT_NEAR(shown_box_shape(output_of(result), 1.0), 1, kShapeTolerance);
}

TEST_P(PixelShapeTest, CaptionLettersKeepTheirShapeOnScreen) {
  const Json request = {{"creative_prompt", "a word at the bottom"},
                        {"cues", {{{"start_seconds", 0.2}, {"end_seconds", 1.8}, {"text", "OHO"}}}},
                        {"avoid_regions", Json::array()}};
  Json on_source = request;
  on_source["input_path"] = add_source();
  on_source["output_name"] = "captioned.mp4";
  Json on_twin = request;
  on_twin["input_path"] = add(square_twin(GetParam()), "twin.mp4");
  on_twin["output_name"] = "twin-captioned.mp4";
  const Json source_result = rendered("video_render_captions", on_source);
  const Json twin_result = rendered("video_render_captions", on_twin);
  ASSERT_FALSE(source_result.is_null());
  ASSERT_FALSE(twin_result.is_null());
  expect_source_shape(output_of(source_result));

  // The card's letters below the box, as shown: where they start and end across, and how tall.
  struct Letters {
    double left = 0;
    double right = 0;
    double height = 0;
  };
  const auto letters = [&](const fs::path& file) {
    const RgbaImage picture = picture_at(file, 1.0);
    const auto top = static_cast<std::uint32_t>(picture.height() * 3 / 4);
    RgbaImage band(picture.width(), picture.height() - top);
    for (std::uint32_t y = top; y < picture.height(); ++y) {
      for (std::uint32_t x = 0; x < picture.width(); ++x) band.set_pixel(x, y - top, picture.pixel(x, y));
    }
    const auto ink = bright_bounds(band);
    EXPECT_GE(ink.left, 0) << "no card in " << file;
    const double pixel = shape_of(file).pixel_ratio;
    return Letters{static_cast<double>(ink.left) * pixel, static_cast<double>(ink.right) * pixel,
                   static_cast<double>(ink.bottom - ink.top)};
  };
  const Letters source = letters(output_of(source_result));
  const Letters twin = letters(output_of(twin_result));
  const double twin_width = twin.right - twin.left;
  EXPECT_NEAR(source.right - source.left, twin_width, twin_width * 0.03);
  EXPECT_NEAR(source.height, twin.height, 1);
  // In the same place across the picture.
  EXPECT_NEAR(source.left + source.right, twin.left + twin.right, GetParam().shown_width() * 0.01);

  // On a square-pixel canvas of the shown shape, the picture is shown as it is.
  Json on_canvas = on_source;
  on_canvas["output_name"] = "on-canvas.mp4";
  const int canvas_width = GetParam().shown_width() / 2 * 2;
  on_canvas["canvas"] = {{"width", canvas_width}, {"height", GetParam().shown_height()}, {"fps", 25}};
  const Json canvas_result = rendered("video_render_captions", on_canvas);
  ASSERT_FALSE(canvas_result.is_null());
  const StreamShape canvas_shape = shape_of(output_of(canvas_result));
  EXPECT_EQ(canvas_shape.width, canvas_width);
  EXPECT_EQ(canvas_shape.pixel_ratio, 1);
  // After the cue, the box alone.
  EXPECT_NEAR(shown_box_shape(output_of(canvas_result), 1.9), 1, kShapeTolerance);
}

TEST_P(PixelShapeTest, ReviewFramesAndTheSheetAreSquarePixelsAtTheShownShape) {
  const Json result = rendered("video_extract_frames", {{"input_path", add_source()},
                                                        {"timestamps_seconds", {1.0}},
                                                        {"output_prefix", "look"},
                                                        {"contact_sheet", true}});
  ASSERT_FALSE(result.is_null());
  const fs::path jpeg = workspace_.path(result["artifact_paths"][0].get<std::string>());
  const RgbaImage frame = testing::decoded_still(jpeg, scratch_.root());
  EXPECT_EQ(frame.width(), static_cast<std::uint32_t>(GetParam().shown_width()));
  EXPECT_EQ(frame.height(), static_cast<std::uint32_t>(GetParam().shown_height()));
  const auto box = bright_bounds(frame);
  ASSERT_GE(box.left, 0);
  EXPECT_NEAR(static_cast<double>(box.right - box.left) / static_cast<double>(box.bottom - box.top), 1, kShapeTolerance);
  // One tile of the shown shape, 480 on its longer side, inside a sheet 12 wider and 40 taller.
  const RgbaImage sheet = testing::decoded_still(workspace_.path(result["contact_sheet_path"].get<std::string>()),
                                                 scratch_.root());
  const double longer = std::max(GetParam().shown_width(), GetParam().shown_height());
  EXPECT_EQ(sheet.width(), static_cast<std::uint32_t>(std::lround(480 * GetParam().shown_width() / longer)) + 12);
  EXPECT_EQ(sheet.height(), static_cast<std::uint32_t>(std::lround(480 * GetParam().shown_height() / longer)) + 40);
}

INSTANTIATE_TEST_SUITE_P(Sources, PixelShapeTest, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zuvo
