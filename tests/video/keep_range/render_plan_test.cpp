/*
 * Checks what plan_keep_range_render decides for a cut: which instants it keeps, which audio
 * samples go with them, and which filter labels and codec the FFmpeg arguments name. The facts are
 * built by hand: input_with describes the media, timeline_of lays out a matching timeline,
 * request_for fills in the request, and plan hands them to the planner. Tests read the plan
 * directly or turn it into argument lists and compare those. The expected numbers rest on the
 * helpers' 25 fps, ten seconds, 48 kHz and 5 ms fades, so changing a helper means working them out
 * again.
 */
#include "video/keep_range/render_plan.h"

#include <gtest/gtest.h>

#include "video/ffmpeg/filter_graph_args.h"
#include "video/keep_range/keep_range_request.h"

namespace zuvo {
namespace {

MediaInfo input_with(bool audio) {
  MediaInfo info;
  info.has_video = true;
  info.has_audio = audio;
  info.width = U64(320);
  info.height = U64(240);
  // The rate is a fraction in text, and the retiming test expects it unchanged in the graph as
  // fps=25/1. It has to agree with the 1/25 s grid in timeline_of.
  info.frame_rate = "25/1";
  info.duration_seconds = 10;
  return info;
}

// Ten seconds at 25 fps, and stereo audio at 48 kHz when the input has it.
CutTimeline timeline_of(const MediaInfo& input) {
  CutTimeline timeline;
  FrameGrid grid;
  // Dividing k afresh keeps rounding from adding up, as repeated steps of 0.04 would. Frame 249
  // starts at 9.96 s, and only end_seconds tells where it stops.
  for (int k = 0; k < 250; ++k) grid.frame_starts_seconds.push_back(k / 25.0);
  grid.end_seconds = 10;
  timeline.frames = grid;
  // Set only along with has_audio, so the timeline and the media facts agree on whether there is
  // sound.
  if (input.has_audio) timeline.audio = AudioLayout{48000, 2, "stereo", PcmFormat::f32};
  return timeline;
}

KeepRangeRequest request_for(std::vector<ClipRange> ranges, std::string output_name, double speed = 1.0) {
  KeepRangeRequest request;
  request.input_path = "clips/talk.mp4";
  request.keep_ranges = std::move(ranges);
  // Five milliseconds, which is 240 samples at 48 kHz. The crossfade test replaces these joins
  // after the request is built.
  request.joins = EdgeFades{5};
  request.output_name = std::move(output_name);
  request.playback_speed = speed;
  return request;
}

// Derives the timeline from the same input it passes on, so the two cannot drift apart. A test
// that needs another timeline, such as sound outlasting the picture, calls the planner itself.
Result<KeepRangePlan> plan(const KeepRangeRequest& request, const MediaInfo& input, CutContainer container) {
  return plan_keep_range_render(request, input, container, timeline_of(input));
}

TEST(KeepRangePlanTest, AVideoCutKeepsWholeFramesAndItsAudioTheSameInstants) {
  // 0.51 s falls inside frame 12 (0.48 to 0.52), 1.23 s inside frame 30 and 2.5 s inside
  // frame 62: each range runs from its first frame's start to its last frame's end.
  const auto cut = plan(request_for({{0.51, 1.23}, {2, 2.5}}, "cut.mp4"), input_with(true), CutContainer::mp4);
  ASSERT_TRUE(cut.ok()) << cut.error().single_line();
  ASSERT_EQ(cut->cut_ranges.size(), 2u);
  // A frame is kept when its start lies inside the range. Frame 12 starts at 0.48, before 0.51, so
  // the cut opens with frame 13 at 0.52; frame 30 starts at 1.20, before 1.23, so it is kept
  // whole, to 1.24.
  EXPECT_DOUBLE_EQ(cut->cut_ranges[0].start_seconds, 0.52);
  EXPECT_DOUBLE_EQ(cut->cut_ranges[0].end_seconds, 1.24);
  EXPECT_DOUBLE_EQ(cut->cut_ranges[1].start_seconds, 2);
  EXPECT_DOUBLE_EQ(cut->cut_ranges[1].end_seconds, 2.52);
  ASSERT_EQ(cut->audio_pieces.size(), 2u);
  // Samples follow the range as cut, not as asked: 0.52 s * 48000 = 24960, and 0.72 s gives 34560.
  // Starting from 0.51 would give 24480 and put the sound a quarter of a frame out of step with
  // the picture.
  EXPECT_EQ(cut->audio_pieces[0].source_start, 24960);
  EXPECT_EQ(cut->audio_pieces[0].length, 34560);
  EXPECT_EQ(cut->audio_pieces[1].source_start, 96000);
  EXPECT_EQ(cut->audio_pieces[1].length, 24960);
  EXPECT_EQ(cut->audio_pieces[0].fade_in, 240);
  EXPECT_EQ(cut->applied_audio_fade_seconds, (std::vector<double>{0.005, 0.005}));
  EXPECT_EQ(cut->video_label, "[outv]");
  EXPECT_EQ(cut->audio_label, "[outa]");
  EXPECT_EQ(cut->audio_codec, "aac");
  EXPECT_FALSE(cut->audio_only);
}

// The sound plays on past the last frame as the input holds it: a range that reaches there
// keeps it, and silence stands in for missing sound only as far as the picture goes.
TEST(KeepRangePlanTest, SoundPastTheLastFrameIsKeptAsFarAsTheInputHoldsIt) {
  using Spans = std::vector<std::pair<double, double>>;
  const struct {
    const char* name;
    std::vector<ClipRange> asked;
    bool audio;
    Spans cut;
    // Counts the picture's length in samples, not the sound's. In the first case the pictures last
    // 1 s and 10 - 9.48 = 0.52 s, so 1.52 * 48000 = 72960; in the second only the first range has
    // pictures, which leaves 48000.
    std::int64_t fill_frames;
  } cases[] = {
      {"the last range runs on into the sound", {{2, 3}, {9.48, 12}}, true, {{2, 3}, {9.48, 11.5}}, 72960},
      {"a range past the picture keeps only sound", {{2, 3}, {10.5, 11}}, true, {{2, 3}, {10.5, 11}}, 48000},
      {"without sound the picture's end is the end", {{2, 3}, {9.48, 12}}, false, {{2, 3}, {9.48, 10}}, 0},
  };
  for (const auto& c : cases) {
    const MediaInfo input = input_with(c.audio);
    CutTimeline timeline = timeline_of(input);
    // Both sounding cases are bounded by this: the request for 12 s is cut back to 11.5, while 11
    // s already lies within it.
    if (c.audio) timeline.audio_end_seconds = 11.5;  // frames end at 10 s
    const auto planned = plan_keep_range_render(request_for(c.asked, "cut.mp4"), input, CutContainer::mp4, timeline);
    ASSERT_TRUE(planned.ok()) << c.name << ": " << planned.error().single_line();
    ASSERT_EQ(planned->cut_ranges.size(), c.cut.size()) << c.name;
    for (std::size_t i = 0; i < c.cut.size(); ++i) {
      EXPECT_DOUBLE_EQ(planned->cut_ranges[i].start_seconds, c.cut[i].first) << c.name;
      EXPECT_DOUBLE_EQ(planned->cut_ranges[i].end_seconds, c.cut[i].second) << c.name;
    }
    // The check of the written file still expects all that was asked.
    EXPECT_EQ(planned->owed_ranges.back().end_seconds, c.asked.back().end_seconds) << c.name;
    EXPECT_EQ(planned->audio_fill_frames, c.fill_frames) << c.name;
    if (!c.audio) continue;
    ASSERT_EQ(planned->audio_pieces.size(), c.cut.size()) << c.name;
    const AudioPiece& last = planned->audio_pieces.back();
    // Pieces are whole samples, while a product such as 9.48 * 48000 may miss a whole number by a
    // rounding error, hence the tolerance of one sample.
    EXPECT_NEAR(last.source_start, c.cut.back().first * 48000, 1) << c.name;
    EXPECT_NEAR(last.length, (c.cut.back().second - c.cut.back().first) * 48000, 1) << c.name;
    EXPECT_EQ(last.fade_out, 240) << c.name;
    EXPECT_EQ(planned->applied_audio_fade_seconds.size(), c.cut.size()) << c.name;
  }
}

TEST(KeepRangePlanTest, AnAudioContextIsCutToTheSampleWithoutVideo) {
  for (const auto& ranges : {std::vector<ClipRange>{{0.51, 1.23}}, std::vector<ClipRange>{{0, 1}, {2.0001, 3}}}) {
    const auto context = plan(request_for(ranges, "voice.m4a"), input_with(true), CutContainer::m4a);
    ASSERT_TRUE(context.ok()) << context.error().single_line();
    EXPECT_TRUE(context->audio_only);
    EXPECT_EQ(context->cut_ranges.size(), ranges.size());
    // Without pictures there is no frame grid to snap to: 0.51 stays 0.51, where the video cut
    // above moves it to 0.52.
    EXPECT_EQ(context->cut_ranges[0].start_seconds, ranges[0].start_seconds);
    EXPECT_EQ(context->cut_ranges.back().end_seconds, ranges.back().end_seconds);
    EXPECT_EQ(context->video_label, std::nullopt);
    // One range and two ranges give the same graph, because the ranges are not written into it;
    // they are carried by the plan's audio pieces.
    EXPECT_EQ(filter_and_map_args(*context, filter_graph_args(context->filter_graph).value().args),
              (std::vector<std::string>{"-filter_complex", "[0:a]anull[outa]", "-map", "[outa]"}));
    EXPECT_EQ(audio_and_output_args(*context, "/w/a/voice.m4a"),
              (std::vector<std::string>{"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-y",
                                        "/w/a/voice.m4a"}));
  }
}

TEST(KeepRangePlanTest, SilentInputMapsOnlyVideoAndNamesNoAudioCodec) {
  const auto silent = plan(request_for({{0, 1}}, "cut.mp4"), input_with(false), CutContainer::mp4);
  ASSERT_TRUE(silent.ok());
  EXPECT_EQ(silent->audio_layout, std::nullopt);
  EXPECT_TRUE(silent->audio_pieces.empty());
  EXPECT_TRUE(silent->applied_audio_fade_seconds.empty());
  const auto args = filter_and_map_args(*silent, filter_graph_args(silent->filter_graph).value().args);
  // The audio map would come after the video map, so ending on [outv] shows that no sound is
  // mapped.
  EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()), (std::vector<std::string>{"-map", "[outv]"}));
  EXPECT_EQ(audio_and_output_args(*silent, "/o.mp4"),
            (std::vector<std::string>{"-movflags", "+faststart", "-y", "/o.mp4"}));
}

TEST(KeepRangePlanTest, UpperCaseMovTakesAlacAtTheSameBitRateArgument) {
  // The codec goes with the mov container; the remaining arguments are those of the m4a cut above.
  const auto master = plan(request_for({{0, 1}}, "cut.MOV"), input_with(true), CutContainer::mov);
  ASSERT_TRUE(master.ok());
  EXPECT_EQ(audio_and_output_args(*master, "/o.MOV"),
            (std::vector<std::string>{"-c:a", "alac", "-b:a", "160k", "-movflags", "+faststart", "-y", "/o.MOV"}));
}

TEST(KeepRangePlanTest, RetimingAppendsSpeedFiltersAndMapsTheirLabels) {
  // Two seconds at 1.5 last 1.333 s, or 33.3 frames, so the output holds 33 whole frames: 1.32 s,
  // and 1.32 * 48000 = 63360 samples. The tpad filter repeats the last picture without end, so the
  // trim after it is what stops the stream.
  const auto fast = plan(request_for({{0, 2}}, "fast.mp4", 1.5), input_with(true), CutContainer::mp4);
  ASSERT_TRUE(fast.ok());
  // The picture ends where the cut's does, and the stretched sound is padded to it.
  EXPECT_TRUE(fast->filter_graph.ends_with("[outa];[outv]setpts=(PTS-STARTPTS)/1.5,tpad=stop=-1:stop_mode=clone,fps=25/1,"
                                           "trim=end=1.320000[speed_v];"
                                           "[outa]asetpts=PTS-STARTPTS,atempo=1.5,apad=whole_len=63360[speed_a]"))
      << fast->filter_graph;
  // Two seconds of pictures four times as long; a slow chain gives its sound back at 48 kHz.
  const auto slow = plan(request_for({{0, 2}}, "slow.mp4", 0.25), input_with(true), CutContainer::mp4);
  // The two asetrate steps cancel out: 24000 halves the speed and 48000 doubles it again. The two
  // atempo=0.5 steps are left to give 0.25, so 2 s become 8 s, or 384000 samples.
  ASSERT_TRUE(slow.ok());
  EXPECT_TRUE(slow->filter_graph.ends_with(",fps=25/1,trim=end=8.000000[speed_v];[outa]asetpts=PTS-STARTPTS,"
                                           "aresample=48000,asetrate=24000,atempo=0.5,atempo=0.5,asetrate=48000,"
                                           "apad=whole_len=384000[speed_a]"))
      << slow->filter_graph;
  // The speed filters have consumed [outv] and [outa], and a graph label can be used only once, so
  // the plan has to name the new ones for mapping.
  EXPECT_EQ(fast->video_label, "[speed_v]");
  EXPECT_EQ(fast->audio_label, "[speed_a]");
  // The fades are reported on the output clock.
  EXPECT_EQ(fast->applied_audio_fade_seconds, (std::vector<double>{0.005 / 1.5}));

  // The frame rate is needed only for the video branch.
  MediaInfo no_rate = input_with(true);
  no_rate.frame_rate.reset();
  const auto refused = plan(request_for({{0, 2}}, "fast.mp4", 1.5), no_rate, CutContainer::mp4);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), "FFprobe omitted the video frame rate");
  EXPECT_TRUE(plan(request_for({{0, 2}}, "fast.m4a", 1.5), no_rate, CutContainer::m4a).ok());
}

TEST(KeepRangePlanTest, CrossfadesNeedAudioAndNormalSpeedAndFollowTheJoinsAsCut) {
  // The middle range keeps no frame: the joins as cut are the first's and the last's.
  auto request = request_for({{0, 1}, {1.1, 1.11}, {2, 3}}, "cut.mp4");
  // One length for each gap between the three ranges asked for. Frame 27 starts at 1.08 and frame
  // 28 at 1.12, so no frame starts between 1.1 and 1.11; that range drops out and a single join
  // remains.
  request.joins = Crossfades{{0.05, 0.08}};
  const auto joined = plan(request, input_with(true), CutContainer::mp4);
  ASSERT_TRUE(joined.ok()) << joined.error().single_line();
  ASSERT_EQ(joined->cut_ranges.size(), 2u);
  EXPECT_EQ(joined->applied_audio_fade_seconds, (std::vector<double>{0.05}));
  ASSERT_EQ(joined->audio_pieces.size(), 2u);
  // A crossfade shapes only the sides that meet, 0.05 s or 2400 samples each. The outer edges stay
  // at zero, whereas EdgeFades also fades the first piece in and the last one out.
  EXPECT_EQ(joined->audio_pieces[0].fade_in, 0);
  EXPECT_EQ(joined->audio_pieces[0].fade_out, 2400);
  EXPECT_EQ(joined->audio_pieces[1].fade_in, 2400);
  EXPECT_EQ(joined->audio_pieces[1].fade_out, 0);
  EXPECT_EQ(joined->audio_pieces[0].shape, FadeShape::join_linear);

  // Each case changes one thing in the request accepted above, first the sound and then the speed,
  // so the refusal can only come from that change.
  for (const auto& [info, speed, name] : {std::tuple{input_with(false), 1.0, "cut.mp4"},
                                          std::tuple{input_with(true), 1.25, "cut.mp4"}}) {
    auto refused_request = request;
    refused_request.playback_speed = speed;
    const auto refused = plan(refused_request, info, CutContainer::mp4);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().single_line(), "cleanup joins require video/audio at normal speed") << name;
  }
  auto context = request_for({{0, 1}}, "voice.m4a");
  // A single range has no gap, so the list is empty. The plan is still refused: asking for
  // crossfades at all is enough, even with none to apply.
  context.joins = Crossfades{{}};
  const auto audio_context = plan(context, input_with(true), CutContainer::m4a);
  ASSERT_FALSE(audio_context.ok());
  EXPECT_EQ(audio_context.error().single_line(), "cleanup joins require video/audio at normal speed");
}

}  // namespace
}  // namespace zuvo
