/*
 * Feeds hand-written FFprobe JSON to media_info_from_ffprobe_answer and checks either the
 * MediaInfo it fills or the chain of errors it returns. Two helpers build answers that are valid
 * except for the part under test, so a failure can be traced to that part. The tables share one
 * convention: an empty optional for the expected value means the parse must fail, and the error
 * list then has to match link by link, outermost message first. The last test fixes which fault is
 * reported when an answer has several.
 */
#include "video/media/ffprobe_answer_parser.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace zuvo {
namespace {

// An answer with a valid format block around the given streams.
std::string with_streams(const std::string& streams) {
  // The format block must be valid here because the duration is checked before the streams, so a
  // bad one would hide the stream fault a test is after. The argument is pasted in as is and has
  // to be a whole JSON value, such as [].
  return R"({"format": {"duration": "2.000000", "size": "1000", "format_name": "mov,mp4"}, "streams": )" + streams +
         "}";
}

// The extra text lands just before the closing brace, so it must be empty or begin with a comma.
// The 320x240 size is what the rotation test relies on: the sides differ, so a swap shows.
std::string video_stream(const std::string& extra) {
  return R"({"codec_type": "video", "codec_name": "h264", "width": 320, "height": 240)" + extra + "}";
}

// The answer has unused members, such as programs and empty tags, and names codec_name before
// codec_type, so neither extra members nor their order may matter to the parser.
TEST(FfprobeAnswerTest, FullAnswerFillsEveryFieldInDeclarationOrder) {
  const std::string answer = R"({
    "programs": [],
    "streams": [
      {"codec_name": "h264", "codec_type": "video", "width": 1920, "height": 1080,
       "r_frame_rate": "30000/1001", "duration": "12.345000", "tags": {}, "side_data_list": [{"rotation": -90}]},
      {"codec_name": "aac", "codec_type": "audio", "sample_rate": "48000", "channels": 2,
       "r_frame_rate": "0/0", "tags": {}}
    ],
    "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "12.345000", "size": "209244"}
  })";
  const auto info = media_info_from_ffprobe_answer("clips/phone.mov", answer);
  ASSERT_TRUE(info.ok()) << info.error().single_line();
  // Comparing the whole text pins the order of the members as well as their values. The stored
  // size stays 1920x1080, while the rotation of -90 swaps the display size to 1080x1920. The rate
  // and the sample rate stay text, so 30000/1001 is not rounded.
  EXPECT_EQ(to_compact_json(write_record(*info)),
            R"({"path":"clips/phone.mov","duration_seconds":12.345,"size_bytes":209244,)"
            R"("format_name":"mov,mp4,m4a,3gp,3g2,mj2","has_video":true,"has_audio":true,"width":1920,)"
            R"("height":1080,"display_width":1080,"display_height":1920,"display_rotation_degrees":-90,)"
            R"("video_codec":"h264","audio_codec":"aac","frame_rate":"30000/1001",)"
            R"("sample_rate":"48000",)"
            R"("channels":2})");
  // Read for the checks after a render, never written.
  EXPECT_EQ(info->video_duration_seconds, 12.345);
}

// A file without video is a valid answer. Its missing fields are empty optionals rather than
// zeros, except the rotation, which is a plain 0 when there is nothing to turn.
TEST(FfprobeAnswerTest, AudioOnlyLeavesTheVideoFieldsEmpty) {
  const auto info = media_info_from_ffprobe_answer(
      "a.m4a", with_streams(R"([{"codec_type": "audio", "codec_name": "aac", "sample_rate": "44100", "channels": 1}])"));
  ASSERT_TRUE(info.ok());
  EXPECT_FALSE(info->has_video);
  EXPECT_TRUE(info->has_audio);
  EXPECT_EQ(info->width, std::nullopt);
  EXPECT_EQ(info->display_height, std::nullopt);
  EXPECT_EQ(info->display_rotation_degrees, 0);
  EXPECT_EQ(info->video_codec, std::nullopt);
  EXPECT_EQ(info->frame_rate, std::nullopt);
  EXPECT_EQ(info->audio_codec, "aac");
  EXPECT_EQ(info->sample_rate, "44100");
  EXPECT_EQ(info->channels, std::optional<U64>(1));
}

TEST(FfprobeAnswerTest, StreamSelectionAndLooseFieldKinds) {
  // Elements that are no object, or have no string codec_type, are passed over;
  // only the first video and audio streams count; a value of the wrong kind is none.
  const auto info = media_info_from_ffprobe_answer("x.mkv", R"({
    "format": {"duration": 3, "size": 77, "format_name": ["matroska"]},
    "streams": [
      1, "video", {"codec_type": 5, "width": 10}, {"codec_name": "png"},
      {"codec_type": "subtitle", "codec_name": "srt"},
      {"codec_type": "video", "codec_name": 7, "width": -4, "height": 240.0, "r_frame_rate": 25},
      {"codec_type": "video", "codec_name": "vp9", "width": 640, "height": 480},
      {"codec_type": "audio", "codec_name": "opus", "sample_rate": 48000, "channels": "2"},
      {"codec_type": "audio", "codec_name": "aac", "sample_rate": "44100", "channels": 6}
    ]})");
  ASSERT_TRUE(info.ok()) << info.error().single_line();
  // Duration and size may be JSON numbers as well as strings, so 3 and 77 pass. The format name is
  // an array here and is dropped without failing the parse.
  EXPECT_EQ(info->duration_seconds, 3.0);
  EXPECT_EQ(info->size_bytes, 77u);
  EXPECT_EQ(info->format_name, std::nullopt);
  EXPECT_TRUE(info->has_video);
  // The first video stream is chosen before its values are looked at. Its codec 7, width -4,
  // height 240.0 and rate 25 are each of the wrong kind and become empty, and the good values of
  // the vp9 stream behind it must not fill the gaps.
  EXPECT_EQ(info->video_codec, std::nullopt);
  EXPECT_EQ(info->width, std::nullopt);
  EXPECT_EQ(info->height, std::nullopt);
  EXPECT_EQ(info->frame_rate, std::nullopt);
  // Matroska states no stream duration.
  EXPECT_EQ(info->video_duration_seconds, std::nullopt);
  EXPECT_EQ(info->audio_codec, "opus");
  // The two audio fields want opposite kinds: the sample rate must be a string, so the number
  // 48000 is dropped, and the channel count must be a number, so the string "2" is dropped.
  EXPECT_EQ(info->sample_rate, std::nullopt);
  EXPECT_EQ(info->channels, std::nullopt);

  // An empty stream list is accepted, unlike a missing one, which is an error.
  const auto empty = media_info_from_ffprobe_answer("x", with_streams("[]"));
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_video);
  EXPECT_FALSE(empty->has_audio);
}

// One row of the rotation table. Empty degrees mean the parse must fail with exactly the messages
// in error; otherwise error is left empty and is not read.
struct RotationCase {
  std::string extra;  // members added to a 320x240 video stream
  std::optional<int> degrees;
  std::vector<std::string> error;
};

TEST(FfprobeAnswerTest, DisplayRotation) {
  const std::vector<std::string> unsupported_45 = {
      "unsupported display rotation 45.000 degrees; only right-angle video orientation is supported"};
  // Shared by the spellings of infinity and NaN and by 1e400, which overflows a double: these are
  // read as numbers first and refused afterwards, so they get this message and not the one for a
  // bad literal.
  const std::vector<std::string> not_finite = {"display rotation must be finite"};
  const std::vector<RotationCase> cases = {
      {"", 0, {}},
      {R"(, "side_data_list": [{"rotation": -90}])", -90, {}},
      {R"(, "tags": {"rotate": "90"})", 90, {}},
      {R"(, "side_data_list": [{"rotation": 180}], "tags": {"rotate": "90"})", 180, {}},
      {R"(, "side_data_list": [{"other": 1}, {"rotation": 90}, {"rotation": 180}])", 90, {}},
      {R"(, "side_data_list": [{"other": 1}], "tags": {"rotate": "-90"})", -90, {}},
      {R"(, "side_data_list": {"rotation": 180}, "tags": {"rotate": "90"})", 90, {}},
      {R"(, "tags": ["rotate", 90])", 0, {}},
      {R"(, "tags": {"rotate": "+90"})", 90, {}},
      {R"(, "side_data_list": [{"rotation": -90.4}])", -90, {}},
      {R"(, "side_data_list": [{"rotation": 269.8}])", -90, {}},
      {R"(, "side_data_list": [{"rotation": -450}])", -90, {}},
      {R"(, "side_data_list": [{"rotation": 450}])", 90, {}},
      {R"(, "side_data_list": [{"rotation": -270}])", 90, {}},
      {R"(, "side_data_list": [{"rotation": 360}])", 0, {}},
      {R"(, "side_data_list": [{"rotation": 90.5}])", 90, {}},
      {R"(, "side_data_list": [{"rotation": 90.6}])",
       std::nullopt,
       {"unsupported display rotation 90.600 degrees; only right-angle video orientation is supported"}},
      {R"(, "side_data_list": [{"rotation": 45}])", std::nullopt, unsupported_45},
      {R"(, "tags": {"rotate": "45"})", std::nullopt, unsupported_45},
      // Too large to be a whole multiple of 90 exactly: refused, never mislabelled.
      {R"(, "tags": {"rotate": "1e20"})",
       std::nullopt,
       {"unsupported display rotation 100000000000000000000.000 degrees; only right-angle video orientation is "
        "supported"}},
      {R"(, "tags": {"rotate": "nan"})", std::nullopt, not_finite},
      {R"(, "tags": {"rotate": "INF"})", std::nullopt, not_finite},
      {R"(, "tags": {"rotate": "-Infinity"})", std::nullopt, not_finite},
      {R"(, "tags": {"rotate": "1e400"})", std::nullopt, not_finite},
      {R"(, "tags": {"rotate": "ninety"})",
       std::nullopt,
       {"ffprobe returned invalid display rotation", "invalid float literal"}},
      {R"(, "tags": {"rotate": " 90"})",
       std::nullopt,
       {"ffprobe returned invalid display rotation", "invalid float literal"}},
      {R"(, "tags": {"rotate": ""})",
       std::nullopt,
       {"ffprobe returned invalid display rotation", "cannot parse float from empty string"}},
      {R"(, "side_data_list": [{"rotation": null}], "tags": {"rotate": "90"})",
       std::nullopt,
       {"ffprobe returned invalid display rotation"}},
      {R"(, "side_data_list": [{"rotation": [90]}])", std::nullopt, {"ffprobe returned invalid display rotation"}},
  };
  for (const auto& c : cases) {
    const auto info = media_info_from_ffprobe_answer("v.mp4", with_streams("[" + video_stream(c.extra) + "]"));
    if (!c.degrees) {
      ASSERT_FALSE(info.ok()) << c.extra;
      // The full chain is compared, so a cause that is lost or added fails too. A value of the
      // wrong JSON kind has one link, while text that does not parse has a second one with the
      // reason.
      EXPECT_EQ(info.error().chain(), c.error) << c.extra;
      continue;
    }
    ASSERT_TRUE(info.ok()) << c.extra << ": " << info.error().single_line();
    EXPECT_EQ(info->display_rotation_degrees, *c.degrees) << c.extra;
    // Only a quarter turn swaps the sides: 90 and -90 turn 320x240 into 240x320, while 0 and 180
    // leave it.
    const bool quarter = *c.degrees == 90 || *c.degrees == -90;
    EXPECT_EQ(info->display_width, std::optional<U64>(quarter ? 240 : 320)) << c.extra;
    EXPECT_EQ(info->display_height, std::optional<U64>(quarter ? 320 : 240)) << c.extra;
    // The stored width must stay 320 for each accepted angle, since the rotation changes only the
    // display size.
    EXPECT_EQ(info->width, std::optional<U64>(320)) << c.extra;
  }
}

// The swap works on each side alone: the height of 240 becomes the display width, and the missing
// width leaves the display height empty. No side is invented and the parse does not fail.
TEST(FfprobeAnswerTest, TurnedPictureWithAMissingSideTakesTheOtherAsIs) {
  const auto info = media_info_from_ffprobe_answer(
      "v.mp4", with_streams(R"([{"codec_type": "video", "height": 240, "tags": {"rotate": "90"}}])"));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->display_width, std::optional<U64>(240));
  EXPECT_EQ(info->display_height, std::nullopt);
}

// One row of the duration and size table. An empty duration marks a row that must fail, so a row
// that passes has to give both duration and size.
struct FormatCase {
  std::string format;  // the value of "format"
  std::optional<double> duration;
  std::optional<std::uint64_t> size;
  std::vector<std::string> error;
};

// Strings and JSON numbers are both read, by different rules for each field. A duration may have a
// sign, a fraction or an exponent, so "+1.5e1" is 15. A size must be a whole number from 0 to
// 18446744073709551615; one more overflows, and even the number 12.0 is refused because it is
// written as a fraction.
TEST(FfprobeAnswerTest, DurationAndSize) {
  const std::vector<FormatCase> cases = {
      {R"({"duration": "12.345000", "size": "1234"})", 12.345, 1234, {}},
      {R"({"duration": 7, "size": 1234})", 7.0, 1234, {}},
      {R"({"duration": "+1.5e1", "size": "+0"})", 15.0, 0, {}},
      {R"({"duration": ".5", "size": "18446744073709551615"})", 0.5, 18446744073709551615ull, {}},
      {R"({"duration": "-3", "size": "1"})", -3.0, 1, {}},  // no range check on the duration
      {R"({"size": "1"})", std::nullopt, std::nullopt, {"ffprobe omitted duration"}},
      {R"({"duration": "N/A", "size": "1"})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid duration", "invalid float literal"}},
      {R"({"duration": "", "size": "1"})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid duration", "cannot parse float from empty string"}},
      {R"({"duration": "0x10", "size": "1"})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid duration", "invalid float literal"}},
      {R"({"duration": true, "size": "1"})", std::nullopt, std::nullopt, {"ffprobe returned invalid duration"}},
      {R"({"duration": null, "size": "1"})", std::nullopt, std::nullopt, {"ffprobe returned invalid duration"}},
      {R"({"duration": "1"})", std::nullopt, std::nullopt, {"ffprobe omitted size"}},
      {R"({"duration": "1", "size": "12.5"})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid size", "invalid digit found in string"}},
      {R"({"duration": "1", "size": "-1"})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid size", "invalid digit found in string"}},
      {R"({"duration": "1", "size": "+"})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid size", "invalid digit found in string"}},
      {R"({"duration": "1", "size": ""})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid size", "cannot parse integer from empty string"}},
      {R"({"duration": "1", "size": "18446744073709551616"})",
       std::nullopt,
       std::nullopt,
       {"ffprobe returned invalid size", "number too large to fit in target type"}},
      {R"({"duration": "1", "size": -1})", std::nullopt, std::nullopt, {"ffprobe returned invalid size"}},
      {R"({"duration": "1", "size": 12.5})", std::nullopt, std::nullopt, {"ffprobe returned invalid size"}},
      {R"({"duration": "1", "size": 12.0})", std::nullopt, std::nullopt, {"ffprobe returned invalid size"}},
      {R"({"duration": "1", "size": false})", std::nullopt, std::nullopt, {"ffprobe returned invalid size"}},
  };
  for (const auto& c : cases) {
    // The streams are present and empty, so an error in a row can only come from the format value.
    const auto info = media_info_from_ffprobe_answer("f", R"({"streams": [], "format": )" + c.format + "}");
    if (!c.duration) {
      ASSERT_FALSE(info.ok()) << c.format;
      EXPECT_EQ(info.error().chain(), c.error) << c.format;
      continue;
    }
    ASSERT_TRUE(info.ok()) << c.format << ": " << info.error().single_line();
    EXPECT_DOUBLE_EQ(info->duration_seconds, *c.duration) << c.format;
    // Size is compared exactly through its raw value, because the largest row would lose digits as
    // a double.
    EXPECT_EQ(info->size_bytes.value, *c.size) << c.format;
  }
}

// Each answer here has one fault or several, and the message shows which check comes first: the
// format object, then its duration, then the stream list. A rotation fault can only appear once
// these have passed.
TEST(FfprobeAnswerTest, DocumentShapeIsCheckedInOrder) {
  const std::string format_message = "ffprobe response did not contain format metadata";
  const std::string streams_message = "ffprobe response did not contain stream metadata";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[]", format_message},
      {"{}", format_message},  // streams are missing too, but format is looked at first
      {R"({"format": [], "streams": []})", format_message},
      {R"({"format": {"duration": "1", "size": "1"}})", streams_message},
      {R"({"format": {"duration": "1", "size": "1"}, "streams": {}})", streams_message},
      {R"({"format": {"size": "1"}})", "ffprobe omitted duration"},  // before the missing streams
      {R"({"format": {"duration": "1", "size": "1"}, "streams": [)" + video_stream(R"(, "tags": {"rotate": "45"})") +
           "]}",
       "unsupported display rotation 45.000 degrees; only right-angle video orientation is supported"},
  };
  for (const auto& [answer, message] : cases) {
    const auto info = media_info_from_ffprobe_answer("f", answer);
    ASSERT_FALSE(info.ok()) << answer;
    // The expected text is a single message, so this also proves that these errors carry no second
    // cause.
    EXPECT_EQ(info.error().single_line(), message) << answer;
  }

  const auto not_json = media_info_from_ffprobe_answer("f", "Input #0, mov,mp4 {");
  ASSERT_FALSE(not_json.ok());
  // The outer message is fixed, but the cause below it comes from the JSON parser, so only its
  // presence is checked and not its wording.
  ASSERT_EQ(not_json.error().chain().size(), 2u);
  EXPECT_EQ(not_json.error().message(), "ffprobe returned invalid JSON");
}

}  // namespace
}  // namespace zuvo
