#include "video/media/cut_timeline.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "support/media_fixtures.h"

namespace zuvo {
namespace {

constexpr std::string_view kStreams =
    "stream|index=0|codec_type=video|time_base=1/15360\n"
    "stream|index=1|codec_type=audio|sample_fmt=fltp|sample_rate=48000|channels=2|channel_layout=stereo|"
    "time_base=1/48000\n";

std::string answer(std::string_view packets, std::string_view format = "format|start_time=0.000000\n") {
  return std::string(packets) + std::string(kStreams) + std::string(format);
}

TEST(CutTimelineTest, FrameGridFromFfprobesPacketList) {
  const struct {
    const char* name;
    std::string answer;
    std::vector<double> starts;
    double end;
  } cases[] = {
      {"decode order is sorted by presentation time; audio packets are not frames",
       answer("packet|codec_type=video|stream_index=0|pts=0|dts=-1024|duration=512|flags=K_\n"
              "packet|codec_type=audio|stream_index=1|pts=-1024|dts=-1024|duration=1024|flags=KD|side_data|\n"
              "packet|codec_type=video|stream_index=0|pts=1024|dts=-512|duration=512|flags=__\n"
              "packet|codec_type=video|stream_index=0|pts=512|dts=0|duration=512|flags=__\n"),
       {0, 1.0 / 30, 2.0 / 30}, 3.0 / 30},
      {"the file's start time is taken off",
       answer("packet|codec_type=video|stream_index=0|pts=1536|dts=1536|duration=512|flags=K_\n"
              "packet|codec_type=video|stream_index=0|pts=2048|dts=2048|duration=512|flags=__\n",
              "format|start_time=0.100000\n"),
       {0, 2048.0 / 15360 - 0.1}, 2560.0 / 15360 - 0.1},
      {"packets outside the edit list give no frame, a missing pts falls back to dts",
       answer("packet|codec_type=video|stream_index=0|pts=-512|dts=-512|duration=512|flags=KD\n"
              "packet|codec_type=video|stream_index=0|pts=N/A|dts=0|duration=512|flags=K_\n"
              "packet|codec_type=video|stream_index=0|pts=512|dts=512|duration=N/A|flags=__\n",
              "format|start_time=N/A\n"),
       {0, 1.0 / 30}, 2.0 / 30},
  };
  for (const auto& c : cases) {
    const auto timeline = cut_timeline_from_ffprobe(c.answer);
    ASSERT_TRUE(timeline.ok()) << c.name << ": " << timeline.error().single_line();
    ASSERT_TRUE(timeline->frames.has_value()) << c.name;
    const FrameGrid& grid = *timeline->frames;
    ASSERT_EQ(grid.frame_starts_seconds.size(), c.starts.size()) << c.name;
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_DOUBLE_EQ(grid.frame_starts_seconds[i], c.starts[i]) << c.name << " frame " << i;
    }
    EXPECT_DOUBLE_EQ(grid.end_seconds, c.end) << c.name;
  }
  // One rounding: frame 10 of 30 fps in FFmpeg's MP4 time base is 10.0 / 30 exactly.
  const auto exact = cut_timeline_from_ffprobe(answer("packet|codec_type=video|stream_index=0|pts=5120|dts=5120|duration=512|flags=K_\n"));
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->frames->frame_starts_seconds[0], 10.0 / 30);
  EXPECT_EQ(exact->frames->end_seconds, 11.0 / 30);
}

// Matroska and WebM need not time their frames: a browser's recorder times none, and
// FFprobe guesses a tick of the millisecond clock for each; FFmpeg's writer states its
// guess from the average rate, also in the stream's DURATION tag. There the last picture is
// shown to the file's end, as players show it (or to the DURATION tag where the file states
// no duration); an MP4 times its last frame itself.
TEST(CutTimelineTest, TheLastPictureEndsWhereAMatroskaFileSays) {
  const auto listing = [](std::string_view video_line, std::string_view format) {
    return "packet|codec_type=video|stream_index=0|pts=7|dts=7|duration=N/A|flags=K_\n"
           "packet|codec_type=video|stream_index=0|pts=11827|dts=11827|duration=1|flags=__\n"
           "packet|codec_type=audio|stream_index=1|pts=11988|dts=11988|duration=20|flags=K_\n" +
           std::string(video_line) +
           "stream|index=1|codec_type=audio|sample_fmt=fltp|sample_rate=48000|channels=1|channel_layout=mono|"
           "time_base=1/1000\n" +
           std::string(format);
  };
  constexpr std::string_view kUntagged = "stream|index=0|codec_type=video|time_base=1/1000\n";
  constexpr std::string_view kTagged =
      "stream|index=0|codec_type=video|time_base=1/1000|tag:DURATION=00:00:11.900000000\n";
  const struct {
    const char* name;
    std::string answer;
    double end;
  } cases[] = {
      {"a browser's WebM: the file's end, less its start",
       listing(kUntagged, "format|start_time=-0.007000|duration=12.008000|format_name=matroska,webm\n"), 12.015},
      {"the file's end, whatever a stream's DURATION tag says",
       listing(kTagged, "format|start_time=-0.007000|duration=12.008000|format_name=matroska,webm\n"), 12.015},
      {"a stream's DURATION tag where the file states no duration",
       listing(kTagged, "format|start_time=-0.007000|duration=N/A|format_name=matroska,webm\n"), 11.907},
      {"an MP4 times its last frame", listing(kTagged, "format|start_time=-0.007000|duration=12.008000|"
                                                       "format_name=mov,mp4,m4a,3gp,3g2,mj2\n"),
       11.835},
      {"an end stated before the last frame is no end",
       listing(kUntagged, "format|start_time=0.000000|duration=11.800000|format_name=matroska,webm\n"), 11.828},
  };
  for (const auto& c : cases) {
    const auto timeline = cut_timeline_from_ffprobe(c.answer);
    ASSERT_TRUE(timeline.ok()) << c.name << ": " << timeline.error().single_line();
    EXPECT_DOUBLE_EQ(timeline->frames->end_seconds, c.end) << c.name;
  }
}

// Where the sound ends decides how far a cut may reach past the last frame; the frames'
// time base is the one the output keeps.
TEST(CutTimelineTest, TheSoundEndsWhereItsLatestPacketEnds) {
  const struct {
    const char* name;
    std::string answer;
    std::optional<double> end;
  } cases[] = {
      {"after its duration, whatever the order; a discarded packet counts for nothing",
       answer("packet|codec_type=video|stream_index=0|pts=0|dts=0|duration=512|flags=K_\n"
              "packet|codec_type=audio|stream_index=1|pts=96000|dts=96000|duration=1024|flags=K_\n"
              "packet|codec_type=audio|stream_index=1|pts=48000|dts=48000|duration=1024|flags=K_\n"
              "packet|codec_type=audio|stream_index=1|pts=192000|dts=192000|duration=1024|flags=KD\n"),
       97024.0 / 48000},
      {"a packet without a duration ends where it starts, less the file's start time",
       answer("packet|codec_type=video|stream_index=0|pts=0|dts=0|duration=512|flags=K_\n"
              "packet|codec_type=audio|stream_index=1|pts=N/A|dts=24000|duration=N/A|flags=K_\n",
              "format|start_time=0.250000\n"),
       0.25},
      {"no audio packet", answer("packet|codec_type=video|stream_index=0|pts=0|dts=0|duration=512|flags=K_\n"), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto timeline = cut_timeline_from_ffprobe(c.answer);
    ASSERT_TRUE(timeline.ok()) << c.name << ": " << timeline.error().single_line();
    ASSERT_EQ(timeline->audio_end_seconds.has_value(), c.end.has_value()) << c.name;
    if (c.end) {
      EXPECT_DOUBLE_EQ(*timeline->audio_end_seconds, *c.end) << c.name;
    }
    EXPECT_EQ(timeline->frames->time_base, (TimeBase{1, 15360})) << c.name;
  }
}

// Frames [first, end) of a 30 fps stream in a 1/15360 time base, in decode order as
// FFprobe lists them: a keyframe every 45, no reordering.
std::string video_packets(int first, int end) {
  std::string out;
  for (int n = first; n < end; ++n) {
    const std::string ticks = std::to_string(n * 512);
    out += "packet|codec_type=video|stream_index=0|pts=" + ticks + "|dts=" + ticks + "|duration=512|flags=" +
           (n % 45 == 0 ? "K_" : "__") + "\n";
  }
  return out;
}

// A listing by intervals has holes: the grid trusts only the spans each run shows it holds
// whole, so a frame whose end would be the next listed frame across a hole is never kept
// or made an edge; such a cut is listed whole instead.
TEST(CutTimelineTest, AListingWithHolesDecidesOnlyRangesWhoseFramesItHoldsWhole) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // 30 s: the end from the last keyframe (frame 855), then 5 s to 16 s (the seek to 5 s
  // lands on frame 135; the run stops at a packet past 16 s).
  const auto intervals = listing_intervals(std::vector<ClipRange>{{10, 11}}).value();
  const auto timeline = cut_timeline_from_ffprobe(answer(video_packets(855, 900) + video_packets(135, 481)), intervals);
  ASSERT_TRUE(timeline.ok()) << timeline.error().single_line();
  const FrameGrid& grid = *timeline->frames;
  EXPECT_DOUBLE_EQ(grid.end_seconds, 30.0);
  ASSERT_TRUE(grid.listed_spans.has_value());
  ASSERT_EQ(grid.listed_spans->size(), 2u);
  EXPECT_DOUBLE_EQ((*grid.listed_spans)[0].start_seconds, 4.5);
  EXPECT_DOUBLE_EQ((*grid.listed_spans)[0].end_seconds, 16.0);
  EXPECT_DOUBLE_EQ((*grid.listed_spans)[1].start_seconds, 28.5);
  EXPECT_EQ((*grid.listed_spans)[1].end_seconds, kInfinity);

  const struct {
    const char* name;
    std::vector<ClipRange> ranges;
    bool decided;
  } cases[] = {
      {"inside a run", {{10, 11}}, true},
      {"inside a run, then to the input's end", {{10, 11}, {29.5, 30}}, true},
      {"past the last frame, where only sound may be", {{29.99, 31}}, true},
      {"a last frame whose end is the next listed frame across the hole", {{15.9, 17}}, false},
      {"a first frame whose predecessor lies across the hole", {{28.5, 29}}, false},
      {"from the frame after a run's keyframe", {{28.52, 29}}, true},
      {"in the hole", {{20, 21}}, false},
      {"from the first listed frame, which is not the input's first", {{0, 5.5}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_grid_decides(c.ranges, grid, 1.0 / 30), c.decided) << c.name;
  }

  // A run that does not follow on (a packet missing inside it) is one run too many: nothing
  // of that listing is trusted.
  const auto broken = cut_timeline_from_ffprobe(
      answer(video_packets(855, 900) + video_packets(135, 300) + video_packets(301, 481)), intervals);
  ASSERT_TRUE(broken.ok());
  ASSERT_TRUE(broken->frames->listed_spans.has_value());
  EXPECT_TRUE(broken->frames->listed_spans->empty());
  EXPECT_FALSE(frame_grid_decides(std::vector<ClipRange>{{10, 11}}, *broken->frames, 1.0 / 30));

  // A listing from before any start holds the input's first frame; a whole listing decides all.
  const auto from_start = listing_intervals(std::vector<ClipRange>{{0, 1}}).value();
  const auto started = cut_timeline_from_ffprobe(answer(video_packets(855, 900) + video_packets(0, 211)), from_start);
  ASSERT_TRUE(started.ok());
  EXPECT_TRUE(frame_grid_decides(std::vector<ClipRange>{{0, 1}}, *started->frames, 1.0 / 30));
  EXPECT_FALSE(frame_grid_decides(std::vector<ClipRange>{{0, 7.5}}, *started->frames, 1.0 / 30));
  const auto whole = cut_timeline_from_ffprobe(answer(video_packets(0, 900)));
  ASSERT_TRUE(whole.ok());
  EXPECT_FALSE(whole->frames->listed_spans.has_value());
  EXPECT_TRUE(frame_grid_decides(std::vector<ClipRange>{{0, 7.5}, {28.5, 30}}, *whole->frames, 1.0 / 30));
}

// With B-frames a run trusts its frames only from where no frame decoded before its
// keyframe can show: the keyframe's dts plus the stream's reordering.
TEST(CutTimelineTest, AListedSpanStartsPastThePicturesReordering) {
  // Keyframe at pts 1024 decoded at 0; frames shown up to 1536 ticks after they are decoded.
  const std::string run = "packet|codec_type=video|stream_index=0|pts=1024|dts=0|duration=512|flags=K_\n"
                          "packet|codec_type=video|stream_index=0|pts=2048|dts=512|duration=512|flags=__\n"
                          "packet|codec_type=video|stream_index=0|pts=512|dts=1024|duration=512|flags=__\n"
                          "packet|codec_type=video|stream_index=0|pts=3072|dts=1536|duration=512|flags=__\n";
  const std::vector<ListingInterval> intervals = {{kPastAnyEndSeconds, std::nullopt}};
  const auto timeline = cut_timeline_from_ffprobe(answer(run), intervals);
  ASSERT_TRUE(timeline.ok()) << timeline.error().single_line();
  ASSERT_EQ(timeline->frames->listed_spans->size(), 1u);
  EXPECT_DOUBLE_EQ(timeline->frames->listed_spans->front().start_seconds, 1536.0 / 15360);
}

// Matroska lists no decode times for reordered pictures: each run is told by the packets'
// positions in the file, and trusted from the frame shown as many frames after its
// keyframe as the pictures are reordered, to the one shown as many before its last.
TEST(CutTimelineTest, ARunWithoutDecodeTimesIsTrustedInsideItsReordering) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // 25 fps in milliseconds; frames [first, end) in decode order, each anchor (every third
  // frame from the keyframe) before the two shown ahead of it.
  int pos = 0;
  const auto run = [&](int first, int end) {
    std::string out;
    const auto packet = [&](int frame) {
      out += "packet|codec_type=video|stream_index=0|pts=" + std::to_string(frame * 40) +
             "|dts=N/A|duration=40|pos=" + std::to_string(pos += 1000) + "|flags=" + (frame == first ? "K_" : "__") +
             "\n";
    };
    packet(first);
    for (int anchor = first + 3; anchor < end; anchor += 3) {
      packet(anchor);
      packet(anchor - 2);
      packet(anchor - 1);
    }
    return out;
  };
  const std::string end_run = run(300, 310);
  pos = 0;
  const std::string middle_run = run(100, 200);
  const std::string streams = "stream|index=0|codec_type=video|time_base=1/1000|has_b_frames=1\n";
  const auto intervals = listing_intervals(std::vector<ClipRange>{{6, 6.5}}).value();
  const auto timeline = cut_timeline_from_ffprobe(end_run + middle_run + streams, intervals);
  ASSERT_TRUE(timeline.ok()) << timeline.error().single_line();
  ASSERT_TRUE(timeline->frames->listed_spans.has_value());
  // An anchor is decoded before two frames shown ahead of it: reordered by two.
  const auto& spans = *timeline->frames->listed_spans;
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_DOUBLE_EQ(spans[0].start_seconds, 4.08);
  EXPECT_DOUBLE_EQ(spans[0].end_seconds, 7.88);
  EXPECT_DOUBLE_EQ(spans[1].start_seconds, 12.08);
  EXPECT_EQ(spans[1].end_seconds, kInfinity);
  EXPECT_TRUE(frame_grid_decides(std::vector<ClipRange>{{5, 7}}, *timeline->frames, 1.0 / 30));
  EXPECT_FALSE(frame_grid_decides(std::vector<ClipRange>{{4.05, 7}}, *timeline->frames, 1.0 / 30));
  EXPECT_FALSE(frame_grid_decides(std::vector<ClipRange>{{5, 7.9}}, *timeline->frames, 1.0 / 30));
}

TEST(CutTimelineTest, AudioLayoutKeepsTheSourcesPrecision) {
  const struct {
    const char* stream;
    PcmFormat format;
    std::optional<std::string> layout;
    std::uint32_t channels;
  } cases[] = {
      {"sample_fmt=fltp|sample_rate=48000|channels=2|channel_layout=stereo", PcmFormat::f32, "stereo", 2},
      {"sample_fmt=s16p|sample_rate=44100|channels=1|channel_layout=mono", PcmFormat::s16, "mono", 1},
      {"sample_fmt=s32|sample_rate=48000|channels=6|channel_layout=5.1(side)", PcmFormat::s32, "5.1(side)", 6},
      {"sample_fmt=u8|sample_rate=8000|channels=3|channel_layout=unknown", PcmFormat::f32, std::nullopt, 3},
  };
  for (const auto& c : cases) {
    const auto timeline =
        cut_timeline_from_ffprobe("stream|index=0|codec_type=audio|" + std::string(c.stream) + "\n");
    ASSERT_TRUE(timeline.ok()) << c.stream;
    ASSERT_TRUE(timeline->audio.has_value()) << c.stream;
    EXPECT_EQ(timeline->audio->format, c.format) << c.stream;
    EXPECT_EQ(timeline->audio->channel_layout, c.layout) << c.stream;
    EXPECT_EQ(timeline->audio->channels, c.channels) << c.stream;
    EXPECT_FALSE(timeline->frames.has_value());
  }
}

TEST(CutTimelineTest, UnreadableAnswersAreRefused) {
  const struct {
    std::string answer;
    const char* message;
  } cases[] = {
      {"packet|codec_type=video|stream_index=0|pts=0|dts=0|duration=512|flags=K_\nstream|index=0|codec_type=video|time_base=0/1\n",
       "ffprobe returned an unreadable video time base"},
      {"packet|codec_type=audio|stream_index=1|pts=0|dts=0|duration=512|flags=K_\nstream|index=0|codec_type=video|time_base=1/25\n",
       "ffprobe found no timed video frames"},
      {"stream|index=0|codec_type=audio|sample_fmt=fltp|sample_rate=N/A|channels=2\n",
       "ffprobe returned an unreadable audio sample rate"},
      {answer("packet|codec_type=video|stream_index=0|pts=0|dts=0|duration=512|flags=K_\n", "format|start_time=soon\n"),
       "ffprobe returned an unreadable start time"},
  };
  for (const auto& c : cases) {
    const auto timeline = cut_timeline_from_ffprobe(c.answer);
    ASSERT_FALSE(timeline.ok()) << c.answer;
    EXPECT_EQ(timeline.error().single_line(), c.message);
  }
}

// The command's answer as FFmpeg's own FFprobe gives it for a real clip.
TEST(CutTimelineTest, ARealClipsFramesAndAudio) {
  const auto clip = testing::media_fixture(testing::Media::video_with_audio);  // 25 fps, 2 s
  const auto probed = testing::run_blocking(cut_timeline_command("ffprobe", clip, true));
  ASSERT_TRUE(probed.exit.success()) << probed.stderr_lines.kept_text();
  const auto timeline = cut_timeline_from_ffprobe(probed.stdout_bytes);
  ASSERT_TRUE(timeline.ok()) << timeline.error().single_line();
  ASSERT_TRUE(timeline->frames.has_value());
  ASSERT_EQ(timeline->frames->frame_starts_seconds.size(), 50u);
  EXPECT_EQ(timeline->frames->frame_starts_seconds.front(), 0);
  EXPECT_DOUBLE_EQ(timeline->frames->frame_starts_seconds[25], 1.0);
  EXPECT_DOUBLE_EQ(timeline->frames->end_seconds, 2.0);
  // The encoder's last frame reaches a little past the picture.
  ASSERT_TRUE(timeline->audio_end_seconds.has_value());
  EXPECT_NEAR(*timeline->audio_end_seconds, 2.0, 1024.0 / 48000);
  ASSERT_TRUE(timeline->audio.has_value());
  EXPECT_EQ(timeline->audio->sample_rate, 48000u);
  EXPECT_EQ(timeline->audio->channels, 2u);
  EXPECT_EQ(timeline->audio->format, PcmFormat::f32);

  const auto without_frames = testing::run_blocking(cut_timeline_command("ffprobe", clip, false));
  const auto audio_only = cut_timeline_from_ffprobe(without_frames.stdout_bytes);
  ASSERT_TRUE(audio_only.ok());
  EXPECT_FALSE(audio_only->frames.has_value());
  EXPECT_TRUE(audio_only->audio.has_value());
}

}  // namespace
}  // namespace zuvo
