#include "video/keep_range/filter_graphs.h"

#include <gtest/gtest.h>

#include <limits>

namespace zuvo {
namespace {

TEST(KeepRangeGraphTest, EdgeFadeGraphOfTwoRangesWithAudio) {
  const std::string graph = keep_ranges_filter_graph({{1, 3.5}, {5, 6}}, true, 0, 0.005);
  EXPECT_EQ(graph,
            "[0:v]trim=start=1.000000:end=3.500000,setpts=PTS-STARTPTS[v0];"
            "[0:a]atrim=start=1.000000:end=3.500000,asetpts=PTS-STARTPTS,"
            "afade=t=in:st=0:d=0.005000:curve=hsin,afade=t=out:st=2.495000:d=0.005000:curve=hsin[a0];"
            "[0:v]trim=start=5.000000:end=6.000000,setpts=PTS-STARTPTS[v1];"
            "[0:a]atrim=start=5.000000:end=6.000000,asetpts=PTS-STARTPTS,"
            "afade=t=in:st=0:d=0.005000:curve=hsin,afade=t=out:st=0.995000:d=0.005000:curve=hsin[a1];"
            "[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]");
}

TEST(KeepRangeGraphTest, SilentInputHasNoAudioSegmentsAndRotationFollowsEveryVideoSegment) {
  EXPECT_EQ(keep_ranges_filter_graph({{0, 1}, {1.5, 2}}, false, 90, 0.005),
            "[0:v]trim=start=0.000000:end=1.000000,setpts=PTS-STARTPTS,transpose=cclock[v0];"
            "[0:v]trim=start=1.500000:end=2.000000,setpts=PTS-STARTPTS,transpose=cclock[v1];"
            "[v0][v1]concat=n=2:v=1:a=0[outv]");
}

TEST(KeepRangeGraphTest, AudioSegmentFades) {
  const struct {
    double start, end, fade;
    const char* text;
  } cases[] = {
      // No fade at all: no afade filters.
      {0, 2, 0, "[0:a]atrim=start=0.000000:end=2.000000,asetpts=PTS-STARTPTS[a3]"},
      // A 10 ms range with a 200 ms fade gets half its length on each side.
      {1, 1.01, 0.2,
       "[0:a]atrim=start=1.000000:end=1.010000,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.005000:curve=hsin,"
       "afade=t=out:st=0.005000:d=0.005000:curve=hsin[a3]"},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_trim_filter(3, c.start, c.end, c.fade), c.text);
}

TEST(KeepRangeGraphTest, RotationSuffixes) {
  EXPECT_EQ(input_rotation_filter(0), "");
  EXPECT_EQ(input_rotation_filter(90), ",transpose=cclock");
  EXPECT_EQ(input_rotation_filter(-90), ",transpose=clock");
  EXPECT_EQ(input_rotation_filter(180), ",hflip,vflip");
  EXPECT_EQ(input_rotation_filter(-180), ",hflip,vflip");
  EXPECT_EQ(baked_rotation_filter(std::nullopt), "");
  EXPECT_EQ(baked_rotation_filter(VideoRotation::clockwise90), ",transpose=clock");
  EXPECT_EQ(baked_rotation_filter(VideoRotation::counter_clockwise90), ",transpose=cclock");
  EXPECT_EQ(baked_rotation_filter(VideoRotation::rotate180), ",hflip,vflip");
}

TEST(KeepRangeGraphTest, CrossfadeGraphChainsOneCrossfadePerJoin) {
  const auto graph = joined_ranges_filter_graph({{0, 1}, {1.5, 2}, {3, 4}}, {0.03, 0.5}, -90,
                                                VideoRotation::rotate180);
  ASSERT_TRUE(graph.ok()) << graph.error().single_line();
  EXPECT_EQ(*graph,
            "[0:v]trim=start=0.000000:end=1.000000,setpts=PTS-STARTPTS,transpose=clock,hflip,vflip[v0];"
            "[0:a]atrim=start=0.000000:end=1.000000,asetpts=PTS-STARTPTS[a0];"
            "[0:v]trim=start=1.500000:end=2.000000,setpts=PTS-STARTPTS,transpose=clock,hflip,vflip[v1];"
            "[0:a]atrim=start=1.500000:end=2.000000,asetpts=PTS-STARTPTS[a1];"
            "[0:v]trim=start=3.000000:end=4.000000,setpts=PTS-STARTPTS,transpose=clock,hflip,vflip[v2];"
            "[0:a]atrim=start=3.000000:end=4.000000,asetpts=PTS-STARTPTS[a2];"
            "[v0][v1][v2]concat=n=3:v=1:a=0[outv];"
            "[a0][a1]acrossfade=d=0.030000:o=0:c1=tri:c2=tri[ax1];"
            "[ax1][a2]acrossfade=d=0.500000:o=0:c1=tri:c2=tri[ax2];"
            "[ax2]anull[outa]");
}

TEST(KeepRangeGraphTest, CrossfadeGraphOfOneRangePassesBothStreamsThrough) {
  const auto graph = joined_ranges_filter_graph({{2, 3}}, {}, 0, std::nullopt);
  ASSERT_TRUE(graph.ok());
  EXPECT_EQ(*graph,
            "[0:v]trim=start=2.000000:end=3.000000,setpts=PTS-STARTPTS[v0];"
            "[0:a]atrim=start=2.000000:end=3.000000,asetpts=PTS-STARTPTS[a0];[v0]null[outv];[a0]anull[outa]");
}

TEST(KeepRangeGraphTest, CrossfadeGraphRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<ClipRange> ranges;
    std::vector<double> crossfades;
    const char* message;
  } cases[] = {
      {{{0, 1}, {2, 3}}, {}, "wrong join count"},
      {{{0, 1}}, {0.1}, "wrong join count"},
      {{{0, 1}, {2, 3}}, {0}, "crossfade duration must be positive"},
      {{{0, 1}, {2, 3}}, {nan}, "crossfade duration must be positive"},
      {{{0, 1}, {1.02, 3}}, {0.03},
       "an edit removes only 0.0200s, which is shorter than the requested 0.0300s audio crossfade"},
  };
  for (const auto& c : cases) {
    const auto graph = joined_ranges_filter_graph(c.ranges, c.crossfades, 0, std::nullopt);
    ASSERT_FALSE(graph.ok()) << c.message;
    EXPECT_EQ(graph.error().single_line(), c.message);
  }
  // A gap equal to the crossfade, give or take a microsecond of float error, is enough.
  EXPECT_TRUE(joined_ranges_filter_graph({{0, 1}, {1.0299995, 2}}, {0.03}, 0, std::nullopt).ok());
}

TEST(KeepRangeGraphTest, AtempoChainKeepsEveryFactorWithinHalfToDouble) {
  const struct {
    double speed;
    const char* chain;
  } cases[] = {
      {1.5, "asetpts=PTS-STARTPTS,atempo=1.5"},
      {4, "asetpts=PTS-STARTPTS,atempo=2,atempo=2"},
      {3, "asetpts=PTS-STARTPTS,atempo=2,atempo=1.5"},
      {2, "asetpts=PTS-STARTPTS,atempo=2"},
      {0.5, "asetpts=PTS-STARTPTS,atempo=0.5"},
      {0.25, "asetpts=PTS-STARTPTS,aresample=48000,asetrate=24000,atempo=0.5,atempo=0.5,asetrate=48000"},
      {0.3, "asetpts=PTS-STARTPTS,aresample=48000,asetrate=24000,atempo=0.5,atempo=0.6,asetrate=48000"},
  };
  for (const auto& c : cases) EXPECT_EQ(atempo_chain(c.speed), c.chain) << c.speed;
}

TEST(KeepRangeGraphTest, SpeedVideoFilterAndAppliedFades) {
  EXPECT_EQ(speed_video_filter(0.75, 30000.0 / 1001.0), "setpts=(PTS-STARTPTS)/0.75,fps=29.97002997002997");
  EXPECT_EQ(speed_video_filter(2, 25), "setpts=(PTS-STARTPTS)/2,fps=25");
  // Each range's fade is capped at half its length, then moved to the output clock.
  EXPECT_EQ(applied_fade_seconds({{0, 2}, {3, 3.0078125}}, 2, 5), (std::vector<double>{0.0025, 0.001953125}));
  EXPECT_EQ(applied_fade_seconds({{0, 2}}, 1, 0), (std::vector<double>{0}));
}

}  // namespace
}  // namespace zuvo
