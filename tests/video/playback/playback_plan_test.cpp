// The pure decisions of a playback copy: which inputs qualify, the FFmpeg
// arguments for each audio path, and the check of the written copy.
#include <gtest/gtest.h>

#include <limits>

#include "video/playback/prepare_playback.h"

namespace zuvo {
namespace {

// Checks the decisions around a playback copy on hand-made values, without running FFmpeg.
// playback_audio_plan turns a probed input into copy, encode or a refusal, playback_ffmpeg_args
// turns that choice into a command line, and check_playback_copy compares the finished copy with
// its input. media() builds the records, and the tests alter single fields to reach each outcome.
// Refusals are compared by their full text, so a change of wording has to be made here too.
const std::string kNeedsH264 = "playback copy requires H264 video with audio; use the renderer for other video codecs";
const std::string kNeedsGoodAudio = "playback conversion requires AAC or lossless audio; rebuild from the lossless master";

// An absent codec here means that the stream itself is absent. The pixel format stays unset, which
// the plan accepts. The fixed figures, 2 seconds, 320x240 and 25/1, come back as the expected
// values in the mismatch messages below.
MediaInfo media(std::optional<std::string> video_codec, std::optional<std::string> audio_codec) {
  MediaInfo info;
  info.duration_seconds = 2;
  info.has_video = video_codec.has_value();
  info.video_codec = std::move(video_codec);
  info.has_audio = audio_codec.has_value();
  info.audio_codec = std::move(audio_codec);
  info.width = U64(320);
  info.height = U64(240);
  info.frame_rate = "25/1";
  return info;
}

// Codec names are matched exactly against a fixed set: "AAC" in capitals is refused, and so is
// big-endian pcm_s16be, although it is lossless.
TEST(PlaybackPlanTest, CopiesAacEncodesLosslessRefusesTheRest) {
  const struct {
    std::optional<std::string> video;
    std::optional<std::string> audio;
    std::string outcome;
  } cases[] = {
      {"h264", "aac", "copy"},          {"h264", "flac", "encode"},        {"h264", "alac", "encode"},
      {"h264", "pcm_s16le", "encode"},  {"h264", "pcm_s24le", "encode"},   {"h264", "pcm_s32le", "encode"},
      {"h264", "pcm_f32le", "encode"},  {"hevc", "aac", kNeedsH264},       {std::nullopt, "aac", kNeedsH264},
      {"h264", std::nullopt, kNeedsH264}, {"h264", "mp3", kNeedsGoodAudio}, {"h264", "pcm_s16be", kNeedsGoodAudio},
      {"h264", "AAC", kNeedsGoodAudio},
  };
  for (const auto& c : cases) {
    const auto plan = playback_audio_plan(media(c.video, c.audio));
    // Folds the three possible results into one string, so that a table column can hold either a
    // choice or a refusal. The plan's value is read only once ok() holds.
    const std::string outcome = !plan.ok()                           ? plan.error().single_line()
                                : *plan == PlaybackAudio::copy_aac ? "copy"
                                                                    : "encode";
    EXPECT_EQ(outcome, c.outcome) << c.video.value_or("-") << "/" << c.audio.value_or("-");
  }
  // An audio stream whose codec FFprobe did not name is not known to be lossless.
  MediaInfo unnamed = media("h264", "aac");
  // Only the name is removed and has_audio stays true, so the refusal concerns the kind of audio,
  // not a missing stream.
  unnamed.audio_codec.reset();
  EXPECT_EQ(playback_audio_plan(unnamed).error().single_line(), kNeedsGoodAudio);
}

// Phones and QuickTime play H.264 only as 8-bit 4:2:0; a copy of anything else would not play.
TEST(PlaybackPlanTest, CopiesOnlyEightBitFourTwoZeroPictures) {
  // Both the bit depth and the chroma layout must fit: yuv420p10le fails on its 10 bits, yuvj422p
  // on its layout. An input whose format is unknown is let through.
  const struct {
    std::optional<std::string> pixel_format;
    bool copied;
  } cases[] = {{"yuv420p", true},      {"yuvj420p", true},     {std::nullopt, true}, {"yuv444p", false},
               {"yuv422p10le", false}, {"yuv420p10le", false}, {"yuvj422p", false}};
  for (const auto& c : cases) {
    MediaInfo input = media("h264", "aac");
    input.pixel_format = c.pixel_format;
    const auto plan = playback_audio_plan(input);
    EXPECT_EQ(plan.ok(), c.copied) << c.pixel_format.value_or("-");
    if (plan.ok()) continue;
    EXPECT_EQ(plan.error().single_line(),
              "playback copy requires 8-bit 4:2:0 H264 video, not " + *c.pixel_format +
                  ", which phones and QuickTime do not play; use the renderer to convert it");
  }
}

TEST(PlaybackPlanTest, ArgumentsCopyThePictureAndNeverMeetAnotherFile) {
  // Options before -i apply to the input, so -noautorotate has to stand there. The two maps pick
  // the first video and the first audio stream. The list ends at -c:a, and each tail below starts
  // with its value.
  const std::vector<std::string> head = {"-hide_banner", "-nostdin", "-loglevel", "+level+info", "-y",
                                         "-noautorotate", "-i",      "/w/master.mov", "-map",     "0:v:0",
                                         "-map",          "0:a:0",   "-c:v",      "copy",        "-c:a"};
  auto copy = head;
  // With +faststart the MP4 index is moved to the front of the file, so a player can begin before
  // it has the whole file.
  copy.insert(copy.end(), {"copy", "-movflags", "+faststart", "/w/.marlet/artifacts/web.mp4"});
  auto encode = head;
  encode.insert(encode.end(), {"aac", "-b:a", "192k", "-movflags", "+faststart", "/w/.marlet/artifacts/web.mp4"});
  EXPECT_EQ(playback_ffmpeg_args("/w/master.mov", "/w/.marlet/artifacts/web.mp4", PlaybackAudio::copy_aac), copy);
  EXPECT_EQ(playback_ffmpeg_args("/w/master.mov", "/w/.marlet/artifacts/web.mp4", PlaybackAudio::encode_lossless),
            encode);
}

TEST(PlaybackCopyCheckTest, TheCopyKeepsPictureAndTimeline) {
  const MediaInfo input = media("h264", "flac");
  MediaInfo copy = media("h264", "aac");
  // A drift of 0.05 s passes, while the table below refuses 0.1 s shorter and 0.15 s longer.
  copy.duration_seconds = 2.05;
  EXPECT_TRUE(check_playback_copy(input, copy).ok());

  // The one message, over which check failed and by how much.
  const struct {
    const char* name;
    // Each change spoils one field of a copy that otherwise passes, so the message can only come
    // from that field. Frame rates are compared as text: 50/2 equals 25/1 as a number and is still
    // refused. A NaN duration needs a check of its own, since a comparison such as "difference
    // greater than limit" is false for NaN and would let it through.
    void (*change)(MediaInfo&);
    const char* mismatch;
  } mismatches[] = {
      {"0.15 s longer", [](MediaInfo& m) { m.duration_seconds = 2.15; },
       "duration mismatch: expected 2 seconds, found 2.15 seconds"},
      {"0.1 s shorter", [](MediaInfo& m) { m.duration_seconds = 1.9; },
       "duration mismatch: expected 2 seconds, found 1.9 seconds"},
      {"audio not aac", [](MediaInfo& m) { m.audio_codec = "flac"; }, "audio codec mismatch: expected aac, found flac"},
      {"video codec", [](MediaInfo& m) { m.video_codec = "hevc"; }, "video codec mismatch: expected h264, found hevc"},
      {"height", [](MediaInfo& m) { m.height = U64(480); }, "picture size mismatch: expected 320x240, found 320x480"},
      {"width absent", [](MediaInfo& m) { m.width.reset(); },
       "picture size mismatch: expected 320x240, found unknownx240"},
      {"rotation", [](MediaInfo& m) { m.display_rotation_degrees = I16(90); },
       "display rotation mismatch: expected 0, found 90"},
      {"frame rate text", [](MediaInfo& m) { m.frame_rate = "50/2"; },
       "frame rate mismatch: expected 25/1, found 50/2"},
      {"duration unknown", [](MediaInfo& m) { m.duration_seconds = std::numeric_limits<double>::quiet_NaN(); },
       "duration mismatch: expected 2 seconds, found no duration"},
  };
  for (const auto& c : mismatches) {
    // Starts from the passing copy again, so changes do not pile up from row to row.
    MediaInfo changed = copy;
    c.change(changed);
    const auto checked = check_playback_copy(input, changed);
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_EQ(checked.error().single_line(),
              std::string("playback output failed source/picture/timeline validation: ") + c.mismatch);
  }
}

}  // namespace
}  // namespace zuvo
