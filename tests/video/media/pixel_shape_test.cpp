// One reading of a stream's pixel shape, and the sizes a picture takes from it.
#include "video/media/pixel_shape.h"

#include <gtest/gtest.h>

#include "video/media/ffprobe_answer_parser.h"
#include "video/media/frame_size.h"

namespace zuvo {
namespace {

TEST(PixelRatioTest, FfprobesTextReducedOrRefused) {
  const struct {
    std::optional<std::string_view> text;
    PixelRatio ratio;
    std::string setsar;
    const char* message;  // empty: read
  } cases[] = {
      {"64:45", {64, 45}, "64/45", ""},
      {"128:90", {64, 45}, "64/45", ""},
      {"4:3", {4, 3}, "4/3", ""},
      {"1:1", {1, 1}, "1", ""},
      {"10:10", {1, 1}, "1", ""},
      // A stream that states none is shown as stored.
      {std::nullopt, {1, 1}, "1", ""},
      {"0:1", {1, 1}, "1", ""},
      {"N/A", {1, 1}, "1", ""},
      {"64/45", {}, "", "ffprobe returned invalid sample_aspect_ratio: 64/45"},
      {"-4:3", {}, "", "ffprobe returned invalid sample_aspect_ratio: -4:3"},
      {"4:", {}, "", "ffprobe returned invalid sample_aspect_ratio: 4:"},
  };
  for (const auto& c : cases) {
    const std::string label(c.text.value_or("(absent)"));
    const auto ratio = parse_pixel_ratio(c.text);
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(ratio.ok()) << label << ": " << ratio.error().single_line();
      EXPECT_EQ(*ratio, c.ratio) << label;
      EXPECT_EQ(pixel_ratio_text(*ratio), c.setsar) << label;
    } else {
      ASSERT_FALSE(ratio.ok()) << label;
      EXPECT_EQ(ratio.error().single_line(), c.message);
    }
  }
}

// DV widescreen, HDV-style 4:3 pixels turned a quarter, and square pixels, read from FFprobe's
// answer: the record's JSON form gains no key, and the shapes are those shown.
TEST(PixelRatioTest, AnAnswersPixelsGiveTheShownSizes) {
  const struct {
    std::string stream;
    PixelRatio upright;
    FrameSize shown;
  } cases[] = {
      {R"("width": 720, "height": 576, "sample_aspect_ratio": "64:45")", {64, 45}, {1024, 576}},
      {R"("width": 720, "height": 540, "sample_aspect_ratio": "4:3", "tags": {"rotate": "90"})", {3, 4}, {405, 720}},
      {R"("width": 640, "height": 360, "sample_aspect_ratio": "1:1")", {1, 1}, {640, 360}},
      {R"("width": 640, "height": 360)", {1, 1}, {640, 360}},
  };
  for (const auto& c : cases) {
    const auto info = media_info_from_ffprobe_answer(
        "v.mp4", R"({"format": {"duration": "2", "size": "1"}, "streams": [{"codec_type": "video", )" + c.stream +
                     "}]}");
    ASSERT_TRUE(info.ok()) << c.stream << ": " << info.error().single_line();
    const std::string record = to_compact_json(write_record(*info));
    EXPECT_EQ(record.find("aspect"), std::string::npos) << record;
    EXPECT_EQ(record.find("pixel_ratio"), std::string::npos) << record;
    const auto shape = display_picture_shape(*info, "video");
    ASSERT_TRUE(shape.ok());
    EXPECT_EQ(shape->pixels, c.upright) << c.stream;
    EXPECT_EQ(square_pixel_size(*shape), c.shown) << c.stream;
  }
}

TEST(PixelRatioTest, APictureInAnotherPicturesPixels) {
  const PictureShape dv{{720, 576}, {64, 45}};
  // A 4:3 square-pixel picture into DV's pixels keeps its shown shape: 640 shown, 450 stored.
  EXPECT_EQ(width_in_pixels_of({{640, 480}, {1, 1}}, {64, 45}), 450u);
  EXPECT_EQ(width_in_pixels_of(dv, {4, 3}), 768u);
  EXPECT_EQ(width_in_pixels_of(dv, {64, 45}), 720u);
  EXPECT_EQ(width_in_pixels_of({{1, 2}, {1, 8}}, {1, 1}), 1u);
}

}  // namespace
}  // namespace zuvo
