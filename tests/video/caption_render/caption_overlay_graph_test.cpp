// The caption render's filter graph: golden texts for the overlay chain, the rotation and
// canvas pieces, and the effect and speed branches with their input numbers.
#include "video/caption_render/caption_overlay_graph.h"

#include <gtest/gtest.h>

#include "video/audio_mix/effects_mix_graph.h"

namespace zuvo {
namespace {

// image_path stays empty because the graph names its inputs by number and not by path.
CaptionCard overlay_card(double start, double end, std::uint32_t x, std::uint32_t y) {
  CaptionCard card;
  card.start_seconds = start;
  card.end_seconds = end;
  card.overlay_x = x;
  card.overlay_y = y;
  return card;
}

// Paced at 25 fps on the pacing's own clock, nothing held.
const PicturePacing kPlainAt25{"25", {25, 1}};

TEST(CaptionOverlayGraphTest, GoldenGraphs) {
  const std::vector<CaptionCard> one = {overlay_card(1.5, 2.25, 40, 300)};
  // The third card's times show the rounding to six decimals: 0.1234564 is written as 0.123456 and
  // 2.0000005 as 2.000001. Its window overlaps both others, and as the last overlay in the chain
  // it is drawn on top of them.
  const std::vector<CaptionCard> three = {overlay_card(0, 1, 1, 2), overlay_card(1, 2, 3, 4),
                                          overlay_card(0.1234564, 2.0000005, 5, 6)};
  // In the three-card row the two sequenced pictures are numbered 0 and 1. "setpts=N-2" stamps
  // them -2 and -1, ahead of the video's start, so both are there for its first picture, and
  // "select=n+1" sends the first to card1 and the second to card2. The windows use gte and lt, so
  // at exactly 1 s the card ending there is gone and the one starting there shows.
  const struct {
    const char* name;
    std::vector<CaptionCard> cards;
    // The turn comes before the canvas's scale: scaled to 1280 x 720 first, a picture turned by 90
    // degrees would end up 720 x 1280. 90 is written as cclock and -90 as clock, while 180 and
    // -180 give the same two flips.
    std::int16_t rotation;
    std::optional<CaptionCanvas> canvas;
    // A row without a pacing of its own takes the default below, whose "true" adds the tpad piece
    // and whose "1/15360" adds settb. Rows that give just a rate and its ratio have neither piece,
    // and the row ending in "true" has tpad without settb.
    std::string graph;
    // As a render paces its source: the last picture held to the output's end, the pictures
    // stamped on the source's clock again.
    PicturePacing pacing = {"25", {25, 1}, true, "1/15360"};
  } cases[] = {
      {"one card: exactly four pieces", one, 0, std::nullopt,
       "[0:v]setpts=PTS-STARTPTS,tpad=stop=-1:stop_mode=clone,fps=25,settb=1/15360,format=yuv420p[base0];"
       "[1:v]format=rgba[card0];"
       "[base0][card0]overlay=x=40:y=300:enable='gte(t,1.500000)*lt(t,2.250000)':eof_action=repeat:shortest=0"
       "[captioned];"
       "[captioned]format=yuv420p[outv]"},
      {"three cards: the first on its own, the others routed from one sequence", three, 0, std::nullopt,
       "[0:v]setpts=PTS-STARTPTS,tpad=stop=-1:stop_mode=clone,fps=25,settb=1/15360,format=yuv420p[base0];"
       "[1:v]format=rgba[card0];"
       "[base0][card0]overlay=x=1:y=2:enable='gte(t,0.000000)*lt(t,1.000000)':eof_action=repeat:shortest=0[base1];"
       "[2:v]setpts=N-2,scale=eval=frame,format=yuva420p,select=n+1:outputs=2[card1][card2];"
       "[base1][card1]overlay=x=3:y=4:enable='gte(max(t,0),1.000000)*lt(max(t,0),2.000000)':eof_action=repeat:"
       "shortest=0[base2];"
       "[base2][card2]overlay=x=5:y=6:enable='gte(max(t,0),0.123456)*lt(max(t,0),2.000001)':eof_action=repeat:"
       "shortest=0[captioned];"
       "[captioned]format=yuv420p[outv]"},
      {"90 degrees before the canvas", {}, 90, CaptionCanvas{1280, 720, 30},
       "[0:v]setpts=PTS-STARTPTS,transpose=cclock,scale=1280:720,fps=30,setsar=1,format=yuv420p[captioned];"
       "[captioned]format=yuv420p[outv]",
       {"30", {30, 1}}},
      {"-90 degrees before the canvas", one, -90, CaptionCanvas{720, 1280, 24},
       "[0:v]setpts=PTS-STARTPTS,transpose=clock,scale=720:1280,fps=24,setsar=1,format=yuv420p[base0];"
       "[1:v]format=rgba[card0];"
       "[base0][card0]overlay=x=40:y=300:enable='gte(t,1.500000)*lt(t,2.250000)':eof_action=repeat:shortest=0"
       "[captioned];"
       "[captioned]format=yuv420p[outv]",
       {"24", {24, 1}}},
      {"180 degrees, at an NTSC rate", {}, 180, std::nullopt,
       "[0:v]setpts=PTS-STARTPTS,hflip,vflip,fps=30000/1001,format=yuv420p[captioned];[captioned]format=yuv420p[outv]",
       {"30000/1001", {30000, 1001}}},
      {"-180 degrees", {}, -180, std::nullopt,
       "[0:v]setpts=PTS-STARTPTS,hflip,vflip,tpad=stop=-1:stop_mode=clone,fps=25,settb=1/15360,format=yuv420p"
       "[captioned];"
       "[captioned]format=yuv420p[outv]"},
      {"a clock's stated rate: paced at the stand-in rate", one, 0, std::nullopt,
       "[0:v]setpts=PTS-STARTPTS,tpad=stop=-1:stop_mode=clone,fps=30,format=yuv420p[base0];"
       "[1:v]format=rgba[card0];"
       "[base0][card0]overlay=x=40:y=300:enable='gte(t,1.500000)*lt(t,2.250000)':eof_action=repeat:shortest=0"
       "[captioned];"
       "[captioned]format=yuv420p[outv]",
       {"30", {30, 1}, true}},
      {"a clock's stated rate on a canvas: paced at the canvas's rate", {}, 0, CaptionCanvas{1280, 720, 24},
       "[0:v]setpts=PTS-STARTPTS,scale=1280:720,tpad=stop=-1:stop_mode=clone,fps=24,trim=end=3.000000,setsar=1,"
       "format=yuv420p[captioned];[captioned]format=yuv420p[outv]",
       canvas_pacing(24, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_caption_overlay_graph(c.cards, c.rotation, c.canvas, c.pacing), c.graph) << c.name;
  }
}

// Cards laid out for DV widescreen's 1024 shown pixels go on its 720 stored ones narrowed, at
// the place their laid-out place falls; the picture itself is left as stored.
TEST(CaptionOverlayGraphTest, CardsAreNarrowedToAPicturesPixels) {
  // Each x is scaled by 720/1024 and rounded: 100 becomes 70 (70.3), 512 becomes 360 and 1000
  // becomes 703 (703.1). The y values stay as they are, because only the width is stored narrower.
  const std::vector<CaptionCard> three = {overlay_card(0, 1, 100, 2), overlay_card(1, 2, 512, 4),
                                          overlay_card(2, 3, 1000, 6)};
  // The last argument holds the shown width first and the stored width second.
  const std::string graph = build_caption_overlay_graph(three, 0, std::nullopt, kPlainAt25, {1024, 720});
  EXPECT_TRUE(graph.starts_with("[0:v]setpts=PTS-STARTPTS,fps=25,format=yuv420p[base0];"
                                "[1:v]format=rgba,scale=w='round(iw*720/1024)':h=ih[card0];"
                                "[base0][card0]overlay=x=70:y=2:"))
      << graph;
  // The sequence needs "eval=frame" because its cards can differ in width, so the new width has to
  // be worked out for each picture. The first card's input has a single picture and goes without
  // it.
  EXPECT_NE(graph.find("[2:v]setpts=N-2,scale=w='round(iw*720/1024)':h=ih:eval=frame,format=yuva420p,select=n+1:"
                       "outputs=2[card1][card2];[base1][card1]overlay=x=360:y=4:"),
            std::string::npos)
      << graph;
  EXPECT_NE(graph.find("[base2][card2]overlay=x=703:y=6:"), std::string::npos) << graph;
  // Square pixels: as before.
  EXPECT_EQ(build_caption_overlay_graph(three, 0, std::nullopt, kPlainAt25, {720, 720}),
            build_caption_overlay_graph(three, 0, std::nullopt, kPlainAt25));
}

// Each text that is not empty starts with ";" because it is appended to a finished overlay graph.
// The mix itself is taken from effects_mix_graph, so what is pinned here is the number of the
// first effect's input and the way the pieces join.
TEST(CaptionOverlayGraphTest, EffectAndSpeedBranches) {
  const std::vector<AudioEffect> effects = {{"fx.wav", 0.5, 1.0, -6}};
  // The captioned picture is already held: after a speed change it is paced again and ended
  // where the output's pictures end, its sound padded to there.
  const PicturePacing kPacedAt30 = around_speed_change(canvas_pacing(30, 1.5)).retimed;
  // The end is taken from the pacing and not worked out from the speed: the row at speed 1.5 uses
  // this same pacing and also ends at 6 seconds. Pictures are trimmed to that end and the sound is
  // padded to it, so a short sound does not end early.
  const PicturePacing kPacedAt25 = around_speed_change(canvas_pacing(25, 6)).retimed;
  const struct {
    const char* name;
    // The second value is the number of cards, not of card inputs. Without cards the effects start
    // at input 1, right after the source; with one card they start at 2; with three cards they
    // start at 3, since the second and third share one input.
    CaptionAudioAndSpeed shape;
    std::string branches;
  } cases[] = {
      {"speed 1 without effects adds nothing", {{}, 3, 1.0, kPacedAt30, true}, ""},
      {"effects after the one card input", {effects, 1, 1.0, kPacedAt30, true}, ";" + effects_mix_graph(effects, 2)},
      {"effects without cards", {effects, 0, 1.0, kPacedAt30, true}, ";" + effects_mix_graph(effects, 1)},
      {"speed 2 with effects and audio, after two card inputs", {effects, 3, 2.0, kPacedAt30, true},
       ";" + effects_mix_graph(effects, 3) +
       ";[outv]setpts=(PTS-STARTPTS)/2,fps=30,trim=end=1.500000[speed_v];"
       "[mixed_audio]asetpts=PTS-STARTPTS,atempo=2,apad=whole_dur=1.500000[speed_a]"},
      {"speed 0.5 from the source audio", {{}, 1, 0.5, kPacedAt25, true},
       ";[outv]setpts=(PTS-STARTPTS)/0.5,fps=25,trim=end=6.000000[speed_v];"
       "[0:a:0]asetpts=PTS-STARTPTS,atempo=0.5,apad=whole_dur=6.000000[speed_a]"},
      {"a silent source gets no tempo branch", {{}, 1, 1.5, kPacedAt25, false},
       ";[outv]setpts=(PTS-STARTPTS)/1.5,fps=25,trim=end=6.000000[speed_v]"},
  };
  for (const auto& c : cases) EXPECT_EQ(caption_audio_and_speed_branches(c.shape), c.branches) << c.name;
}

}  // namespace
}  // namespace zuvo
