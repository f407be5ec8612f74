#include "video/broll/broll_filter_graph.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// A 1/15360 s video stream starting with the file.
const BrollSourceTiming kBrollTiming{1, 15360, 0, 0, 0, false, {}};
// As a B-roll render paces a 25 fps A-roll.
const PicturePacing kAt25{"25", {25, 1}, false, "AVTB"};

std::string graph_of(const std::vector<BrollPlacement>& placements, const BrollGraphInputs& inputs,
                     const BrollSourceTiming& timing = kBrollTiming) {
  const auto reads = plan_broll_reads(placements, timing, inputs.pacing.frame_rate);
  auto graph = broll_filter_graph(placements, reads, inputs);
  EXPECT_TRUE(graph.ok()) << graph.error().single_line();
  return graph.ok() ? *graph : "";
}

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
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
  // The window's entry starts 3.5 s into the list, so its frames from 2 s into the B-roll lie
  // from tick 53760, for 2.5 s (38400 ticks) from the first of them. It shows 63 pictures at
  // 25 fps, the one on its end included: pictures 1 to 63 of the count, with the file's first
  // pictures on 0 and 64 (their times 0 and 2.56 s made transparent).
  EXPECT_EQ(graph_of({{1.5, 4, 2}}, {{320, 240}, 0, 0, 0.32, kAt25}),
            "[0:v]setpts=PTS-STARTPTS,fps=25,format=yuv420p,settb=AVTB[base];"
            "[1:v]select='if(lt(pts,115200),if(lt(pts,53760),if(lte(pts,15360),if(eq(ld(0),1),0,st(0,1)),0),"
            "if(eq(ld(0),2),lt(pts-ld(1),38400),st(1,pts)*0+st(0,2))),if(lte(pts,138240),if(eq(ld(0),3),0,st(0,"
            "3)),0))',setpts='if(lt(PTS,115200),if(lt(PTS,53760),st(2,0)+st(3,0)+st(1,PTS),st(2,1)+st(3,"
            "63)+if(eq(ld(0),2),0,st(0,2)+st(1,PTS))),st(2,64)+st(3,0)+st(1,PTS));"
            "st(4,(PTS-ld(1))*25);"
            "st(5,floor(ld(4)/15360));"
            "st(6,ld(4)-ld(5)*15360);"
            "st(5,ld(5)-lt(ld(6),0)+gte(ld(6),15360));"
            "st(6,ld(4)-ld(5)*15360);"
            "(ld(2)+min(ld(5)+gte(2*ld(6),15360),ld(3)))*15360/25',"
            "scale=320:240:force_original_aspect_ratio=increase,crop=320:240,setsar=1,format=yuva420p,"
            "lutyuv=a=0:enable='if(lt(t,2.540000),lt(t,0.020000),lt(t,2.580000))',fps=25,select='gte(pts,"
            "1)*lt(pts,64)',setpts='PTS-1',fade=t=in:st=0:d=0.320000:alpha=1:enable='between(n,0,62)',"
            "fade=t=out:st=2.180000:d=0.320000:alpha=1:enable='between(n,0,62)',settb=AVTB,"
            "setpts='PTS+1.500000/TB'[br];"
            "[base][br]overlay=0:0:eof_action=pass:shortest=0:enable='between(t,1.500000,4.000000)'[outv]");
}

// An A-roll whose stated rate is its container's clock (a browser's WebM) is paced as the one
// decision has it, its last picture held on, and its windows are counted at that rate.
TEST(BrollFilterGraphTest, AnARollStatingAClockIsPacedAtItsNominalRate) {
  MediaInfo browser;
  browser.frame_rate = "1000/1";
  browser.video_time_base = "1/1000";
  const auto pacing = output_pacing(browser, PacedFor::whole_source_in_graph, 5);
  ASSERT_TRUE(pacing.ok()) << pacing.error().single_line();
  const std::string graph = graph_of({{1.5, 4, 2}}, {{320, 240}, 0, 0, 0.32, *pacing});
  EXPECT_TRUE(graph.starts_with(
      "[0:v]setpts=PTS-STARTPTS,tpad=stop=-1:stop_mode=clone,fps=30,trim=end=5.000000,format=yuv420p,"
      "settb=AVTB[base];"))
      << graph;
  EXPECT_NE(graph.find(",fps=30,select='gte(pts,1)*lt(pts,77)'"), std::string::npos) << graph;
}

TEST(BrollFilterGraphTest, AWindowStartingInsideAStillBeginsWithIt) {
  // The second window's B-roll start, 2 s, falls inside a still from 1.2 s; the first starts on a frame.
  const std::vector<BrollPlacement> placements = {{0.5, 1.5, 5}, {2, 3, 2}};
  const BrollGraphInputs inputs{{320, 240}, 0, 0, 0.08, kAt25};
  const BrollReadPlan plain = plan_broll_reads(placements, kBrollTiming, {25, 1});
  const BrollReadPlan reads =
      plan_broll_reads(placements, kBrollTiming, {25, 1}, {std::nullopt, BrollStill{18432, 16896}});
  const std::string graph = broll_filter_graph(placements, reads, inputs).value();
  // Its segment of the list starts at the fence before the still (12.9 s), which is its first
  // frame; it keeps the frames before its B-roll start (13.8 s) plus its length.
  EXPECT_NE(graph.find("if(lt(pts,198144),"), std::string::npos) << graph;
  EXPECT_NE(graph.find("if(eq(ld(0),4),lt(pts,227328),st(0,4))"), std::string::npos) << graph;
  // The still is picture 0; later frames count from the B-roll start.
  EXPECT_NE(graph.find("st(2,28)+st(3,26)+if(eq(ld(0),4),st(1,211968),st(0,4)+st(1,PTS))"), std::string::npos)
      << graph;
  // The window on a frame is numbered as before.
  const std::string before = broll_filter_graph(placements, plain, inputs).value();
  const std::string first_window = "if(eq(ld(0),2),lt(pts-ld(1),15360),st(1,pts)*0+st(0,2))";
  EXPECT_NE(before.find(first_window), std::string::npos) << before;
  EXPECT_NE(graph.find(first_window), std::string::npos) << graph;
  // Past the windows' read, the graphs are the same.
  EXPECT_EQ(graph.substr(graph.find("scale=")), before.substr(before.find("scale=")));
}

TEST(BrollFilterGraphTest, TwoWindowsTurnedUprightAtANtscRate) {
  const std::string graph =
      graph_of({{1, 2, 0}, {3, 4.25, 1}}, {{1080, 1920}, 90, -90, 8 / (30000.0 / 1001), {"30000/1001", {30000, 1001}, false, "AVTB"}});
  // The A-roll's display rotation is baked into the base, the B-roll's into its frames before they are numbered.
  EXPECT_TRUE(graph.starts_with("[0:v]setpts=PTS-STARTPTS,transpose=cclock,fps=30000/1001,format=yuv420p,settb=AVTB[base];"
                                "[1:v]select='"))
      << graph;
  EXPECT_NE(graph.find("',transpose=clock,setpts='"), std::string::npos);
  // Counted at the exact rate: a tick of 1/15360 s is 30000/15375360 pictures.
  EXPECT_NE(graph.find("st(4,(PTS-ld(1))*30000);st(5,floor(ld(4)/15375360));"), std::string::npos) << graph;
  EXPECT_NE(graph.find(",scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920,setsar=1,"
                       "format=yuva420p,lutyuv=a=0:enable='"),
            std::string::npos);
  // 30 pictures for the first window (1 s holds 29.97 picture lengths), 38 for the second.
  EXPECT_NE(graph.find(",fps=30000/1001,select='if(lt(pts,32),gte(pts,1)*lt(pts,31),gte(pts,32)*lt(pts,70))',"
                       "setpts='if(lt(PTS,32),PTS-1,PTS-32)',"),
            std::string::npos)
      << graph;
  EXPECT_NE(graph.find("fade=t=in:st=0:d=0.266933:alpha=1:enable='between(n,30,67)',"
                       "fade=t=out:st=0.983067:d=0.266933:alpha=1:enable='between(n,30,67)',"),
            std::string::npos);
  EXPECT_TRUE(graph.ends_with(
      ",settb=AVTB,setpts='if(lt(N,30),PTS+1.000000/TB,PTS+3.000000/TB)'[br];"
      "[base][br]overlay=0:0:eof_action=pass:shortest=0:"
      "enable='if(lt(t,3.000000),between(t,1.000000,2.000000),between(t,3.000000,4.250000))'[outv]"))
      << graph;
}

TEST(BrollFilterGraphTest, ACoarseTimeBaseIsDividedSoEveryPictureSpansTicks) {
  // Ticks of 1/30 s under a 60 fps A-roll: a picture would span half a tick; on 1/240 s it
  // spans four. The frames go on that clock before they are told apart.
  const std::string graph =
      graph_of({{1.5, 4, 2}}, {{320, 240}, 0, 0, 0.1, {"60", {60, 1}, false, "AVTB"}}, {1, 30, 0, 0, 0, false, {}});
  EXPECT_NE(graph.find("[1:v]settb=1/240,select='if(lt(pts,1800),if(lt(pts,840),"), std::string::npos) << graph;
  EXPECT_NE(graph.find("',setpts='if(lt(PTS,1800),if(lt(PTS,840),"), std::string::npos) << graph;
  EXPECT_NE(graph.find("(ld(2)+min(ld(5)+gte(2*ld(6),240),ld(3)))*240/60'"), std::string::npos) << graph;
}

TEST(BrollFilterGraphTest, ManyWindowsShareOneChainThatNestsOnlyLogarithmicallyDeep) {
  // FFmpeg's expression parser refuses a few hundred levels; a thousand windows stay in tens.
  std::vector<BrollPlacement> placements;
  for (int k = 0; k < 1000; ++k) placements.push_back({k * 2.0, k * 2.0 + 1, k * 1.0});
  const std::string graph = graph_of(placements, {{64, 48}, 0, 0, 0.08, kAt25});
  EXPECT_LT(nesting(graph), 40u);
  // Nothing that holds a picture is per window: one fps for the A-roll and one for the
  // windows, one overlay, and two fades a window.
  EXPECT_EQ(occurrences(graph, "fps="), 2u);
  EXPECT_EQ(occurrences(graph, "overlay="), 1u);
  EXPECT_EQ(occurrences(graph, "fade="), 2000u);
  EXPECT_EQ(occurrences(graph, "tpad"), 0u);
}

// A window is fitted by the shape it is shown at, in the A-roll's pixels: square-pixel 16:9
// B-roll over DV widescreen (64:45) is brought to 720x360 stored first, then covers the frame;
// the output keeps the A-roll's pixels.
TEST(BrollFilterGraphTest, AWindowIsFittedByTheShapeItIsShownAt) {
  BrollGraphInputs inputs{{720, 576}, 0, 0, 0.32, kAt25};
  inputs.a_roll_pixels = {64, 45};
  inputs.b_roll = {{640, 360}, {1, 1}};
  const std::string graph = graph_of({{1.5, 4, 2}}, inputs);
  EXPECT_NE(graph.find("',scale=450:360,scale=720:576:force_original_aspect_ratio=increase,crop=720:576,setsar=64/45,"
                       "format=yuva420p,"),
            std::string::npos)
      << graph;
  // Pixels of one shape are not scaled twice.
  inputs.b_roll = {{720, 576}, {64, 45}};
  EXPECT_NE(graph_of({{1.5, 4, 2}}, inputs).find("',scale=720:576:force_original_aspect_ratio=increase,crop=720:576,"
                                                "setsar=64/45,"),
            std::string::npos);
}

TEST(BrollFilterGraphTest, AnEmptyListFailsLikeThePlacementCheck) {
  const auto graph = broll_filter_graph({}, {}, {{320, 240}, 0, 0, 0.08, kAt25});
  ASSERT_FALSE(graph.ok());
  EXPECT_EQ(graph.error().single_line(), "placements must contain at least one B-roll window");
}

}  // namespace
}  // namespace zuvo
