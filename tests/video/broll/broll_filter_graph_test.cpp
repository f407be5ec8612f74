#include "video/broll/broll_filter_graph.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "video/ffmpeg_numbers.h"

namespace zuvo {
namespace {

const BrollSourceTiming kBrollTiming{1, 15360, 0, 0};

std::string graph_of(const std::vector<BrollPlacement>& placements, const BrollGraphInputs& inputs) {
  const auto reads = plan_broll_reads(placements, kBrollTiming, frame_rate_from_text(ffmpeg_seconds(inputs.frames_per_second)));
  auto graph = broll_concat_graph(placements, reads, inputs);
  EXPECT_TRUE(graph.ok()) << graph.error().single_line();
  return graph.ok() ? *graph : "";
}

// How deep the parentheses of a graph's text nest.
std::size_t nesting(const std::string& text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  for (const char c : text) {
    if (c == '(') deepest = std::max(deepest, ++depth);
    if (c == ')') --depth;
  }
  return deepest;
}

TEST(BrollFilterGraphTest, OneWindow) {
  // The window's entry starts 3.5 s into the list (first pictures, then room for what its seek
  // decodes early), so its frames from 2 s into the B-roll lie from tick 53760; 2.5 s at 25 fps
  // are 63 pictures, the one on its end included.
  EXPECT_EQ(graph_of({{1.5, 4, 2}}, {{320, 240}, 0, 0, 0.32, 25}),
            "[0:v]setpts=PTS-STARTPTS,format=yuv420p,settb=AVTB[base];"
            "[1:v]select='between(pts,53760,138240)',scale=320:240:force_original_aspect_ratio=increase,"
            "crop=320:240,setsar=1,format=yuva420p,select='1':outputs=1[r0];"
            "[r0]trim=start_pts=53760:end_pts=115200,trim=duration=2.500000,setpts=PTS-STARTPTS,fps=25.000000,"
            "tpad=stop_mode=clone:stop=-1[p0];"
            "color=c=black@0:s=320x240:r=25.000000,format=yuva420p[e0];"
            "[p0][e0]concat=n=2:v=1:a=0,trim=end_frame=64[w0];"
            "[w0]concat=n=1:v=1:a=0,fps=25.000000,copy,select='1':outputs=1[f0];"
            "[f0]trim=end_frame=63,setpts=PTS-STARTPTS,fade=t=in:st=0:d=0.320000:alpha=1,"
            "fade=t=out:st=2.180000:d=0.320000:alpha=1,settb=AVTB[v0];"
            "[v0]concat=n=1:v=1:a=0,setpts='if(eq(N,0),st(0,PTS);st(1,1.500000),0);PTS-ld(0)+ld(1)/TB'[br];"
            "[base][br]overlay=0:0:eof_action=pass:shortest=0:enable='between(t,1.500000,4.000000)'[outv]");
}

TEST(BrollFilterGraphTest, TwoWindowsTurnedUprightAtANtscRate) {
  const std::string graph =
      graph_of({{1, 2, 0}, {3, 4.25, 1}}, {{1080, 1920}, 90, -90, 8 / (30000.0 / 1001), 30000.0 / 1001});
  // The A-roll's display rotation is baked into the base, the B-roll's into its frames before they are scaled.
  EXPECT_TRUE(graph.starts_with("[0:v]setpts=PTS-STARTPTS,transpose=cclock,format=yuv420p,settb=AVTB[base];"
                                "[1:v]select='"))
      << graph;
  EXPECT_NE(graph.find("',transpose=clock,scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920,"
                       "setsar=1,format=yuva420p,select='"),
            std::string::npos);
  EXPECT_NE(graph.find("':outputs=2[r0][r1];"), std::string::npos);
  EXPECT_NE(graph.find(",trim=duration=1.250000,setpts=PTS-STARTPTS,fps=29.970030,tpad=stop_mode=clone:stop=-1[p1];"),
            std::string::npos);
  EXPECT_NE(graph.find("color=c=black@0:s=1080x1920:r=29.970030,format=yuva420p[e0]"), std::string::npos);
  EXPECT_NE(graph.find("fade=t=in:st=0:d=0.266933:alpha=1,fade=t=out:st=0.983067:d=0.266933:alpha=1,settb=AVTB[v1]"),
            std::string::npos);
  EXPECT_TRUE(graph.ends_with(
      "[base][br]overlay=0:0:eof_action=pass:shortest=0:"
      "enable='if(lt(t,3.000000),between(t,1.000000,2.000000),between(t,3.000000,4.250000))'[outv]"))
      << graph;
}

TEST(BrollFilterGraphTest, ManyWindowsNestOnlyLogarithmicallyDeep) {
  // FFmpeg's expression parser refuses a few hundred levels; a thousand windows stay in tens.
  std::vector<BrollPlacement> placements;
  for (int k = 0; k < 1000; ++k) placements.push_back({k * 2.0, k * 2.0 + 1, k * 1.0});
  const std::string graph = graph_of(placements, {{64, 48}, 0, 0, 0.08, 25});
  EXPECT_LT(nesting(graph), 40u);
  EXPECT_NE(graph.find("concat=n=1000:v=1:a=0,fps=25.000000,copy,select='"), std::string::npos);
}

TEST(BrollFilterGraphTest, AnEmptyListFailsLikeThePlacementCheck) {
  const auto graph = broll_concat_graph({}, {}, {{320, 240}, 0, 0, 0.08, 25});
  ASSERT_FALSE(graph.ok());
  EXPECT_EQ(graph.error().single_line(), "placements must contain at least one B-roll window");
}

// For B-rolls read whole from their start.
TEST(BrollSingleDecodeGraphTest, OneWindowWithoutSplit) {
  const auto graph = broll_filter_graph({{1.5, 4, 2}}, {1920, 1080}, 0, 0, 0.32, 25);
  ASSERT_TRUE(graph.ok());
  EXPECT_EQ(*graph,
            "[0:v]setpts=PTS-STARTPTS,format=yuv420p,settb=AVTB[base0];"
            "[1:v]null[bs0];"
            "[bs0]trim=start=2.000000:duration=2.500000,setpts=PTS-STARTPTS,fps=25.000000,"
            "scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,setsar=1,format=yuva420p,"
            "fade=t=in:st=0:d=0.320000:alpha=1,fade=t=out:st=2.180000:d=0.320000:alpha=1,settb=AVTB,"
            "setpts=PTS+1.500000/TB[br0];"
            "[base0][br0]overlay=0:0:eof_action=pass:shortest=0:enable='between(t,1.500000,4.000000)'[outv]");
}

TEST(BrollSingleDecodeGraphTest, TwoWindowsSplitTheSourceAndChainTheBase) {
  const auto graph = broll_filter_graph({{1, 2, 0}, {3, 4.25, 1}}, {1080, 1920}, 90, -90, 8 / (30000.0 / 1001),
                                        30000.0 / 1001);
  ASSERT_TRUE(graph.ok());
  // The A-roll's display rotation is baked into the base, the B-roll's into its source.
  EXPECT_TRUE(graph->starts_with("[0:v]setpts=PTS-STARTPTS,transpose=cclock,format=yuv420p,settb=AVTB[base0];"
                                 "[1:v]null,transpose=clock,split=2[bs0][bs1];[bs0]trim="))
      << *graph;
  EXPECT_NE(graph->find("fps=29.970030,scale=1080:1920:"), std::string::npos);
  EXPECT_NE(graph->find("fade=t=in:st=0:d=0.266933:alpha=1"), std::string::npos);
  EXPECT_NE(graph->find("[base0][br0]overlay=0:0:eof_action=pass:shortest=0:enable='between(t,1.000000,2.000000)'"
                        "[base1];[bs1]trim=start=1.000000:duration=1.250000,"),
            std::string::npos);
  EXPECT_TRUE(graph->ends_with("[base1][br1]overlay=0:0:eof_action=pass:shortest=0:"
                               "enable='between(t,3.000000,4.250000)'[outv]"));
}

TEST(BrollSingleDecodeGraphTest, HalfTurnFlipsBothWaysAndEmptyListFails) {
  const auto graph = broll_filter_graph({{0, 1, 0}}, {320, 240}, 180, -180, 0.08, 25);
  ASSERT_TRUE(graph.ok());
  EXPECT_TRUE(graph->starts_with("[0:v]setpts=PTS-STARTPTS,hflip,vflip,format=yuv420p"));
  EXPECT_NE(graph->find("[1:v]null,hflip,vflip[bs0]"), std::string::npos);

  const auto empty = broll_filter_graph({}, {320, 240}, 0, 0, 0.08, 25);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().single_line(), "placements must contain at least one B-roll window");
}

}  // namespace
}  // namespace zuvo
