#include "video/transition/transition_filter_graph.h"

#include "video/transition/transition_pictures.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

constexpr FrameSize kFrame{1280, 720};
// 8 frames at 25 fps.
constexpr double kDissolve = 0.32;
// As a transition paces the clips it joins by a cut: on the graph's clock, held where a clip's
// range asks.
const PicturePacing kAt25{"25", {25, 1}, false, "AVTB"};
const PicturePacing kAt30{"30", {30, 1}, false, "AVTB"};
const PictureShape kOutput{kFrame, {}};

// How a join of `kind` paces clips of a 25 fps first video.
PicturePacing pacing_at_25(TransitionKind kind) {
  MediaInfo first;
  first.frame_rate = "25/1";
  return output_pacing(first, transition_clip_use(kind), 1).value();
}

std::vector<std::string> parts_of(const std::string& graph) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    const auto end = graph.find(';', begin);
    parts.push_back(graph.substr(begin, end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

std::string graph_or_error(TransitionKind kind, const TransitionClip& first, const TransitionClip& second,
                           double seconds = kDissolve) {
  const auto graph = transition_filter_graph(kind, kFrame, first, second, seconds, pacing_at_25(kind));
  return graph.ok() ? *graph : "error: " + graph.error().single_line();
}

TEST(TransitionFilterGraphTest, InputChainFitsInsideTheFrame) {
  // 52 pictures at 29.97 fps end where the 53rd starts, 1.735067 s in.
  EXPECT_EQ(transition_input_filter({"30000/1001", {30000, 1001}, false, "AVTB"}, kOutput, 1, "v1", {{0.5, 2.25}, 0, 90},
                                    52),
            "[1:v]trim=start=0.500000:end=2.250000,setpts=PTS-STARTPTS,transpose=cclock,fps=30000/1001,"
            "trim=end=1.735067,scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2,"
            "setsar=1,format=yuv420p,settb=AVTB[v1]");
}

// A clip of a screen recording (stills at 0, 2.1 and 5 s, 30 fps nominal) from 1 to 4 s:
// the still on screen at 1 s is shown from the clip's start, the one from 2.1 s held to its
// end, which a trim after the rate conversion keeps. A clip to the input's end holds its
// last frame so too, whatever its decoder says of its end.
TEST(TransitionFilterGraphTest, AClipInsideStillsShowsThePictureOnScreen) {
  FrameGrid grid;
  grid.frame_starts_seconds = {0, 2.1, 5, 9.3};
  grid.end_seconds = 12;
  const RangePicture picture = range_picture_on_grid({1, 4}, grid, 1.0 / 30);
  EXPECT_EQ(transition_input_filter(kAt30, kOutput, 0, "v0", {{1, 4}, 0, 0, picture}, 90),
            "[0:v]trim=start=0.000000:end=4.000000,setpts='max(PTS-STARTPTS-round(1.000000/TB),0)',"
            "tpad=stop=-1:stop_mode=clone,fps=30,trim=end=3.000000,scale=1280:720:force_original_aspect_ratio="
            "decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,settb=AVTB[v0]");
  // Read from 4 s on: the trim starts at the seek, the still's fence lying before it.
  const RangePicture inside = range_picture_on_grid({6, 9}, grid, 1.0 / 30);
  EXPECT_TRUE(transition_input_filter(kAt30, kOutput, 1, "v1", {{6, 9}, 0, 0, inside}, 90, {4})
                  .starts_with("[1:v]trim=start=0.000000:end=5.000000,setpts='max(PTS-STARTPTS-round(1.000000/TB),0)',"
                               "tpad=stop=-1:stop_mode=clone,fps=30,trim=end=3.000000,"));
  EXPECT_EQ(picture_read_from_seconds({{6, 9}, 12, 0, inside}), 5);
  // Ending where the next still begins, the last one kept is held on to the end all the same.
  const RangePicture to_a_change = range_picture_on_grid({2.5, 5}, grid, 1.0 / 30);
  EXPECT_TRUE(transition_input_filter(kAt30, kOutput, 1, "v1", {{2.5, 5}, 0, 0, to_a_change}, 75)
                  .starts_with("[1:v]trim=start=1.050000:end=5.000000,setpts='max(PTS-STARTPTS-round(0.400000/TB),0)',"
                               "tpad=stop=-1:stop_mode=clone,fps=30,trim=end=2.500000,"));
  const RangePicture to_the_end = range_picture_on_grid({10, 12}, grid, 1.0 / 30);
  EXPECT_TRUE(transition_input_filter(kAt30, kOutput, 1, "v1", {{10, 12}, 0, 0, to_the_end}, 60)
                  .starts_with("[1:v]trim=start=7.150000:end=12.000000,setpts='max(PTS-STARTPTS-round(0.700000/TB),0)',"
                               "tpad=stop=-1:stop_mode=clone,fps=30,trim=end=2.000000,"));
  // On steady frames the chain is the frame grid's: the frames from 0.52 s to 2.28 s.
  FrameGrid steady;
  for (int k = 0; k < 100; ++k) steady.frame_starts_seconds.push_back(k / 25.0);
  steady.end_seconds = 4;
  const RangePicture grid_clip = range_picture_on_grid({0.5, 2.25}, steady, 1.0 / 25);
  EXPECT_EQ(transition_input_filter(kAt25, kOutput, 1, "v1", {{0.5, 2.25}, 0, 0, grid_clip}, 44),
            "[1:v]trim=start=0.500000:end=2.250000,setpts=PTS-STARTPTS,fps=25,trim=end=1.760000,"
            "scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2,setsar=1,"
            "format=yuv420p,settb=AVTB[v1]");
}

// The output takes the first clip's pixels (DV widescreen's 64:45); a square-pixel 4:3 second
// clip is brought into them first (450 stored for 640 shown), so it is fitted by the shape it
// is shown at, and both chains end in the same pixels, as a concatenation needs.
TEST(TransitionFilterGraphTest, ClipsAreFittedByTheShapeTheyAreShownAt) {
  const PictureShape dv{{720, 576}, {64, 45}};
  const TransitionClip first{{1, 3}, 10, 0, {}, dv};
  const TransitionClip second{{0.5, 2.5}, 4, 0, {}, {{640, 480}, {1, 1}}};
  const auto graph = transition_filter_graph(TransitionKind::hard_cut, dv.size, first, second, kDissolve, kAt25);
  ASSERT_TRUE(graph.ok()) << graph.error().single_line();
  const auto parts = parts_of(*graph);
  ASSERT_EQ(parts.size(), 6u);
  // The first clip's pixels are the output's: it is fitted as it is stored.
  EXPECT_EQ(parts[0].find(",scale="), parts[0].find(",scale=720:576:force_original_aspect_ratio=decrease")) << parts[0];
  EXPECT_TRUE(parts[0].ends_with(",trim=end=2.000000,scale=720:576:force_original_aspect_ratio=decrease,"
                                 "pad=720:576:(ow-iw)/2:(oh-ih)/2,setsar=64/45,format=yuv420p,settb=AVTB[v0]"))
      << parts[0];
  EXPECT_TRUE(parts[1].ends_with(",trim=end=2.000000,scale=450:480,scale=720:576:force_original_aspect_ratio=decrease,"
                                 "pad=720:576:(ow-iw)/2:(oh-ih)/2,setsar=64/45,format=yuv420p,settb=AVTB[v1]"))
      << parts[1];
}

// Clips of 2 s at 25 fps, 50 pictures each. A cut joins them on the graph's clock; a picture
// transition on their own clock of one tick a picture, with one picture more after each clip's
// end: the first clip passes `xfade` to the transition's start, 1.68 s in, the transition blends
// 8 pictures and ends where the first clip does, and the second clip's pictures after its
// first 8 follow it.
TEST(TransitionFilterGraphTest, JoinsOfEachKind) {
  const TransitionClip first{{1, 3}, 10, 0};
  const TransitionClip second{{0.5, 2.5}, 4, -90};
  const auto blended = [](std::string_view name) {
    return "[v1]split[v1blend][v1after];[v1blend]tpad=stop=-1:stop_mode=clone,trim=end=0.360000[v1head];[v0][v1head]"
           "xfade=transition=" +
           std::string(name) +
           ":duration=0.320000:offset=1.680000,trim=end=2.000000[vblend];[v1after]trim=start=0.320000:end=2.000000,"
           "setpts=PTS-STARTPTS[vafter];[vblend][vafter]concat=n=2:v=1:a=0[outv]";
  };
  const std::string crossfade = "[a0][a1]acrossfade=d=0.320000:c1=tri:c2=tri[outa]";
  const std::string on_graph_clock = ",format=yuv420p,settb=AVTB[v";
  const std::string one_past_end = ",format=yuv420p,tpad=stop=1:stop_mode=clone[v";
  const struct {
    TransitionKind kind;
    std::string picture_join;
    std::string sound_join;
    std::string chain_end;
  } cases[] = {
      {TransitionKind::hard_cut, "[v0][v1]concat=n=2:v=1:a=0[outv]", "[a0][a1]concat=n=2:v=0:a=1[outa]",
       on_graph_clock},
      {TransitionKind::audio_crossfade, "[v0][v1]concat=n=2:v=1:a=0[outv]", crossfade, on_graph_clock},
      {TransitionKind::dissolve, blended("fade"), crossfade, one_past_end},
      {TransitionKind::dip_to_black, blended("fadeblack"), crossfade, one_past_end},
      {TransitionKind::wipe_left, blended("wipeleft"), crossfade, one_past_end},
      {TransitionKind::slide_left, blended("slideleft"), crossfade, one_past_end},
  };
  for (const auto& c : cases) {
    const std::string graph = graph_or_error(c.kind, first, second);
    const auto parts = parts_of(graph);
    ASSERT_GE(parts.size(), 6u) << graph;
    // Each clip is turned by its own rotation, whatever the join.
    EXPECT_TRUE(parts[0].starts_with("[0:v]trim=start=1.000000:end=3.000000,setpts=PTS-STARTPTS,fps=25/1,"
                                     "trim=end=2.000000,"))
        << parts[0];
    EXPECT_TRUE(parts[1].starts_with("[1:v]trim=start=0.500000:end=2.500000,setpts=PTS-STARTPTS,transpose=clock,"
                                     "fps=25/1,trim=end=2.000000,"))
        << parts[1];
    EXPECT_TRUE(parts[0].ends_with(c.chain_end + "0]")) << parts[0];
    EXPECT_TRUE(parts[1].ends_with(c.chain_end + "1]")) << parts[1];
    EXPECT_TRUE(graph.ends_with(";" + c.picture_join + ";" + c.sound_join)) << graph;
  }
}

// A clip's sound from its trim's start at the joined rate, each sample at its time.
std::string sound_tail(const std::string& start) {
  return ",asetpts=PTS-" + start +
         "/TB,aresample=48000:min_comp=0.001:min_hard_comp=0.001:first_pts=0,"
         "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";
}

// Each clip's sound is cut at its picture's instants, from its first picture for as long as
// its pictures last, and padded to that length.
TEST(TransitionFilterGraphTest, AudioRanges) {
  // Ranges on the pictures' grid: their own sound, 50 pictures each.
  auto parts = parts_of(graph_or_error(TransitionKind::dissolve, {{1, 3}, 10, 0}, {{0.5, 2.5}, 4, 0}));
  EXPECT_EQ(parts[2], "[0:a]atrim=start=1.000000:end=3.000000" + sound_tail("1.000000") + ",apad=whole_len=96000[a0]");
  EXPECT_EQ(parts[3], "[1:a]atrim=start=0.500000:end=2.500000" + sound_tail("0.500000") + ",apad=whole_len=96000[a1]");
  // An audio crossfade borrows half the transition from beyond each clip's pictures.
  parts = parts_of(graph_or_error(TransitionKind::audio_crossfade, {{1, 3}, 10, 0}, {{0.5, 2.5}, 4, 0}));
  EXPECT_EQ(parts[2], "[0:a]atrim=start=1.000000:end=3.160000" + sound_tail("1.000000") + ",apad=whole_len=103680[a0]");
  EXPECT_EQ(parts[3], "[1:a]atrim=start=0.340000:end=2.500000" + sound_tail("0.340000") + ",apad=whole_len=103680[a1]");
  // Within the tolerance the borrowed audio is held to the sources.
  parts = parts_of(graph_or_error(TransitionKind::audio_crossfade, {{1, 9.84}, 9.9999998, 0}, {{0.1599995, 2}, 4, 0}));
  EXPECT_EQ(parts[2], "[0:a]atrim=start=1.000000:end=10.000000" + sound_tail("1.000000")
            + ",apad=whole_len=432000[a0]");
  EXPECT_EQ(parts[3], "[1:a]atrim=start=0.000000:end=2.000000" + sound_tail("0.000000") + ",apad=whole_len=96000[a1]");
  // A range reaching past its source's end is cut at the end, and its silence padded on.
  parts = parts_of(graph_or_error(TransitionKind::hard_cut, {{1, 10.005}, 10, 0}, {{0, 4.008}, 4, 0}));
  EXPECT_EQ(parts[2], "[0:a]atrim=start=1.000000:end=10.000000" + sound_tail("1.000000")
            + ",apad=whole_len=432000[a0]");
  EXPECT_EQ(parts[3], "[1:a]atrim=start=0.000000:end=4.000000" + sound_tail("0.000000") + ",apad=whole_len=192000[a1]");
  // A range ending part-way into a picture at 23.976 fps: the first clip keeps 106 pictures
  // from its first frame, 4.421083 s, and its sound ends there, not at the asked 5.434596 s.
  FrameGrid ntsc_film;
  for (int k = 0; k < 400; ++k) ntsc_film.frame_starts_seconds.push_back(k * 1001 / 24000.0);
  ntsc_film.end_seconds = 400 * 1001 / 24000.0;
  const auto on_grid = [&](ClipRange range) {
    return TransitionClip{range, 16, 0, range_picture_on_grid(range, ntsc_film, 1001 / 24000.0)};
  };
  MediaInfo film;
  film.frame_rate = "24000/1001";
  const PicturePacing at_film = output_pacing(film, PacedFor::blended_range, 1).value();
  parts = parts_of(transition_filter_graph(TransitionKind::dissolve, kFrame, on_grid({1.001, 5.434596}),
                                           on_grid({9.205029, 13.784604}), 8 * 1001 / 24000.0, at_film)
                       .value());
  EXPECT_EQ(parts[2], "[0:a]atrim=start=1.001000:end=5.422083" + sound_tail("1.001000") + ",apad=whole_len=212212[a0]");
  // The second clip's first frame starts at 9.217542 s; 110 pictures are 4.587917 s.
  EXPECT_EQ(parts[3], "[1:a]atrim=start=9.217542:end=13.805458" + sound_tail("9.217542")
            + ",apad=whole_len=220220[a1]");
}

// A seeked input's trims move back by the seek's whole seconds, digits after the point as
// written; the joins, which count from each clip's start, stay.
TEST(TransitionFilterGraphTest, SeekedInputsTrimAtTheirMovedTimes) {
  const TransitionClip first{{1754.25, 1756.5}, 1800, 0};
  const TransitionClip second{{1201.1, 1203}, 1210, 0};
  const auto graph =
      transition_filter_graph(TransitionKind::audio_crossfade, kFrame, first, second, kDissolve, kAt25, {{1753}, {1199}});
  ASSERT_TRUE(graph.ok()) << graph.error().single_line();
  const auto parts = parts_of(*graph);
  // 2.25 s and 1.9 s at 25 fps: 56 and 48 pictures, 4.15 s of them together; each sound is
  // cut where its pictures are, lent half the transition.
  EXPECT_EQ(parts[0], transition_input_filter(kAt25, kOutput, 0, "v0", {{1.25, 3.5}, 0, 0}, 56));
  EXPECT_EQ(parts[1], transition_input_filter(kAt25, kOutput, 1, "v1", {{2.1, 4}, 0, 0}, 48));
  EXPECT_EQ(parts[2], "[0:a]atrim=start=1.250000:end=3.650000" + sound_tail("1.250000") + ",apad=whole_len=115200[a0]");
  EXPECT_EQ(parts[3], "[1:a]atrim=start=1.940000:end=4.020000" + sound_tail("1.940000") + ",apad=whole_len=99840[a1]");
  EXPECT_EQ(parts[5], "[a0][a1]acrossfade=d=0.320000:c1=tri:c2=tri[outa]");

  // The second sound of an audio crossfade is read from half the transition before its range.
  EXPECT_EQ(second_clip_read_from_seconds(TransitionKind::audio_crossfade, second, kDissolve), 1201.1 - 0.16);
  EXPECT_EQ(second_clip_read_from_seconds(TransitionKind::dissolve, second, kDissolve), 1201.1);
  EXPECT_EQ(second_clip_read_from_seconds(TransitionKind::audio_crossfade, {{0.1, 2}, 4, 0}, kDissolve), 0);
}

TEST(TransitionFilterGraphTest, Refusals) {
  const std::string too_long = "error: transition must be shorter than both retained clips";
  const std::string no_spare_audio =
      "error: audio_crossfade needs at least half the transition duration as unused audio after the first range "
      "and before the second range";
  const struct {
    TransitionKind kind;
    TransitionClip first;
    TransitionClip second;
    double seconds;
    bool accepted;
    std::string message;
  } cases[] = {
      // As long as the shorter clip: refused; one frame shorter: accepted.
      {TransitionKind::wipe_left, {{0, 2}, 10, 0}, {{0, 0.32}, 4, 0}, 0.32, false, too_long},
      {TransitionKind::wipe_left, {{0, 2}, 10, 0}, {{0, 0.32}, 4, 0}, 0.28, true, ""},
      {TransitionKind::dissolve, {{0, 0.2}, 10, 0}, {{0, 2}, 4, 0}, 0.32, false, too_long},
      // A hard cut has no transition to fit.
      {TransitionKind::hard_cut, {{0, 0.2}, 10, 0}, {{0, 0.2}, 4, 0}, 0.32, true, ""},
      // A crossfade needs spare audio after the first range and before the second.
      {TransitionKind::audio_crossfade, {{8, 10}, 10, 0}, {{1, 2}, 4, 0}, 0.32, false, no_spare_audio},
      {TransitionKind::audio_crossfade, {{1, 2}, 10, 0}, {{0, 2}, 4, 0}, 0.32, false, no_spare_audio},
      {TransitionKind::audio_crossfade, {{1, 2}, 10, 0}, {{0.16, 2}, 4, 0}, 0.32, true, ""},
      // Measured against the range asked: a first picture a frame into it, whose sound runs
      // that much past the media's end, is filled, not refused.
      {TransitionKind::audio_crossfade, {{1.01, 9.85}, 10.02, 0, {ClipRange{1.04, 9.88}, std::nullopt, 0, false}},
       {{1, 2}, 4, 0}, 0.32, true, ""},
  };
  for (const auto& c : cases) {
    const std::string graph = graph_or_error(c.kind, c.first, c.second, c.seconds);
    if (c.accepted) {
      EXPECT_TRUE(graph.ends_with("[outa]")) << graph;
    } else {
      EXPECT_EQ(graph, c.message);
    }
  }
}

}  // namespace
}  // namespace zuvo
