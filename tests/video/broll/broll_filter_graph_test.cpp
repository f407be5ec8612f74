#include "video/broll/broll_filter_graph.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(BrollFilterGraphTest, OneWindowWithoutSplit) {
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

TEST(BrollFilterGraphTest, TwoWindowsSplitTheSourceAndChainTheBase) {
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

TEST(BrollFilterGraphTest, HalfTurnFlipsBothWaysAndEmptyListFails) {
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
