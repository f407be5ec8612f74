#include "video/keep_range/render_plan.h"

#include <gtest/gtest.h>

#include "video/ffmpeg/filter_graph_args.h"
#include "video/keep_range_render.h"

namespace zuvo {
namespace {

MediaInfo input_with(bool audio) {
  MediaInfo info;
  info.has_video = true;
  info.has_audio = audio;
  info.width = U64(320);
  info.height = U64(240);
  info.frame_rate = "25/1";
  info.duration_seconds = 10;
  return info;
}

KeepRangeRequest request_for(std::vector<ClipRange> ranges, std::string output_name, double speed = 1.0) {
  KeepRangeRequest request;
  request.input_path = "clips/talk.mp4";
  request.keep_ranges = std::move(ranges);
  request.joins = EdgeFades{5};
  request.output_name = std::move(output_name);
  request.playback_speed = speed;
  return request;
}

TEST(KeepRangePlanTest, OneRangeToM4aIsAnAudioContextWithoutVideo) {
  const auto plan = plan_keep_range_render(request_for({{1, 2}}, "voice.m4a"), input_with(true), CutContainer::m4a);
  ASSERT_TRUE(plan.ok()) << plan.error().single_line();
  EXPECT_TRUE(plan->audio_context_only);
  EXPECT_EQ(plan->filter_graph,
            "[0:a]atrim=start=1.000000:end=2.000000,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.005000:curve=hsin,"
            "afade=t=out:st=0.995000:d=0.005000:curve=hsin[a0];[a0]concat=n=1:v=0:a=1[outa]");
  EXPECT_EQ(filter_and_map_args(*plan, filter_graph_args(plan->filter_graph).value().args), (std::vector<std::string>{"-filter_complex", plan->filter_graph, "-map",
                                                                   "[outa]"}));
  EXPECT_EQ(audio_and_output_args(*plan, "/w/a/voice.m4a"),
            (std::vector<std::string>{"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-y",
                                      "/w/a/voice.m4a"}));
}

TEST(KeepRangePlanTest, SeveralRangesToM4aDropTheDecodedVideoBranch) {
  const auto plan =
      plan_keep_range_render(request_for({{0, 1}, {2, 3}}, "voice.m4a"), input_with(true), CutContainer::m4a);
  ASSERT_TRUE(plan.ok());
  EXPECT_FALSE(plan->audio_context_only);
  EXPECT_TRUE(plan->filter_graph.ends_with("concat=n=2:v=1:a=1[outv][outa];[outv]nullsink"))
      << plan->filter_graph;
  EXPECT_EQ(plan->video_label, std::nullopt);
  EXPECT_EQ(plan->audio_label, "[outa]");
}

TEST(KeepRangePlanTest, SilentInputMapsOnlyVideoAndNamesNoAudioCodec) {
  const auto plan = plan_keep_range_render(request_for({{0, 1}}, "cut.mp4"), input_with(false), CutContainer::mp4);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(filter_and_map_args(*plan, filter_graph_args(plan->filter_graph).value().args),
            (std::vector<std::string>{"-filter_complex",
                                      "[0:v]trim=start=0.000000:end=1.000000,setpts=PTS-STARTPTS[v0];"
                                      "[v0]concat=n=1:v=1:a=0[outv]",
                                      "-map", "[outv]"}));
  EXPECT_EQ(audio_and_output_args(*plan, "/o.mp4"),
            (std::vector<std::string>{"-movflags", "+faststart", "-y", "/o.mp4"}));
}

TEST(KeepRangePlanTest, UpperCaseMovTakesAlacAtTheSameBitRateArgument) {
  const auto plan = plan_keep_range_render(request_for({{0, 1}}, "cut.MOV"), input_with(true), CutContainer::mov);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(audio_and_output_args(*plan, "/o.MOV"),
            (std::vector<std::string>{"-c:a", "alac", "-b:a", "160k", "-movflags", "+faststart", "-y", "/o.MOV"}));
}

TEST(KeepRangePlanTest, RetimingAppendsSpeedFiltersAndMapsTheirLabels) {
  const auto plan = plan_keep_range_render(request_for({{0, 2}}, "fast.mp4", 1.5), input_with(true),
                                           CutContainer::mp4);
  ASSERT_TRUE(plan.ok());
  EXPECT_TRUE(plan->filter_graph.ends_with(
      "[outv][outa];[outv]setpts=(PTS-STARTPTS)/1.5,fps=25[speed_v];[outa]asetpts=PTS-STARTPTS,atempo=1.5[speed_a]"))
      << plan->filter_graph;
  EXPECT_EQ(plan->video_label, "[speed_v]");
  EXPECT_EQ(plan->audio_label, "[speed_a]");

  // The frame rate is needed only for the video branch.
  MediaInfo no_rate = input_with(true);
  no_rate.frame_rate.reset();
  const auto refused = plan_keep_range_render(request_for({{0, 2}}, "fast.mp4", 1.5), no_rate, CutContainer::mp4);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), "FFprobe omitted the video frame rate");
  EXPECT_TRUE(plan_keep_range_render(request_for({{0, 2}}, "fast.m4a", 1.5), no_rate, CutContainer::m4a).ok());
}

TEST(KeepRangePlanTest, CrossfadesNeedAudioAndNormalSpeed) {
  auto request = request_for({{0, 1}, {2, 3}}, "cut.mp4");
  request.joins = Crossfades{{0.05}};
  const auto plan = plan_keep_range_render(request, input_with(true), CutContainer::mp4);
  ASSERT_TRUE(plan.ok());
  EXPECT_NE(plan->filter_graph.find("acrossfade=d=0.050000:o=0:c1=tri:c2=tri"), std::string::npos);

  for (const auto& [info, speed, name] : {std::tuple{input_with(false), 1.0, "cut.mp4"},
                                          std::tuple{input_with(true), 1.25, "cut.mp4"}}) {
    auto refused_request = request;
    refused_request.playback_speed = speed;
    const auto refused = plan_keep_range_render(refused_request, info, CutContainer::mp4);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().single_line(), "cleanup joins require video/audio at normal speed") << name;
  }
  auto context = request_for({{0, 1}}, "voice.m4a");
  context.joins = Crossfades{{}};
  const auto audio_context = plan_keep_range_render(context, input_with(true), CutContainer::m4a);
  ASSERT_FALSE(audio_context.ok());
  EXPECT_EQ(audio_context.error().single_line(), "cleanup joins require video/audio at normal speed");
}

}  // namespace
}  // namespace zuvo
