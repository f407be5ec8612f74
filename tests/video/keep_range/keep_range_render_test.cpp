// The keep-range render against real FFmpeg on small generated media.
#include "video/keep_range/keep_range_render.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cmath>

#include "support/artifact_listing.h"
#include "support/ffmpeg_standin.h"
#include "support/file_size_limit.h"
#include "support/lineage_records.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/media_probe.h"
#include "video/performance/performance_report.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using namespace asio::experimental::awaitable_operators;
using testing::Media;
using testing::StandinProbe;

// The tests share these 5 ms edge fades, which is where the expected 5 and 0.005 come from.
// Whatever isn't set here keeps the request's defaults; tests that need another fade or speed
// change the returned request.
KeepRangeRequest request(std::string input, std::vector<ClipRange> ranges, std::string output_name) {
  KeepRangeRequest out;
  out.input_path = std::move(input);
  out.keep_ranges = std::move(ranges);
  out.joins = EdgeFades{5};
  out.output_name = std::move(output_name);
  return out;
}

// Runs two renders side by side on one engine and returns when both are done. The `&&` operator
// cancels the other side only on an exception; a refusal comes back as an ordinary Result, so the
// other render carries on to its end.
Task<std::pair<Result<KeepRangeRender>, Result<KeepRangeRender>>> render_two(EngineContext context,
                                                                            KeepRangeRequest a, KeepRangeRequest b) {
  auto first = render_keep_ranges(context, std::move(a));
  auto second = render_keep_ranges(context, std::move(b));
  auto [one, two] = co_await (std::move(first) && std::move(second));
  co_return std::pair{std::move(one), std::move(two)};
}

// True when the render was abandoned while the stand-in's run of `kind` was going on.
Task<bool> abandon_render_during(EngineContext context, KeepRangeRequest req, fs::path tools, std::string kind) {
  auto rendering = render_keep_ranges(context, std::move(req));
  auto started = testing::standin_reached(std::move(tools), std::move(kind));
  auto first = co_await (std::move(rendering) || std::move(started));
  co_return first.index() == 1 && std::get<1>(first);
}

// One decoded frame as 8-bit gray, FFmpeg's own autorotation applied.
std::string gray_frame(const fs::path& file, double seconds) {
  // Each pixel is one byte, so a 240x320 frame comes back as 76800 bytes. The exit status is not
  // checked here: a run that wrote nothing gives an empty string, which mean_difference scores as
  // the worst match.
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-ss", std::to_string(seconds), "-i", file.string(),
                  "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"};
  return testing::run_blocking(command).stdout_bytes;
}

double mean_difference(const std::string& a, const std::string& b) {
  // 255 is the largest difference two bytes can have, so frames of different shape or without data
  // fail the caller's limit, and the division below never meets a size of zero.
  if (a.size() != b.size() || a.empty()) return 255;
  double total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Where char is signed, a brightness of 200 would read as -56. Going through unsigned char
    // first keeps the differences within 0 to 255.
    total += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
  }
  return total / static_cast<double>(a.size());
}

// Each test gets its own workspace and engine. The engine's performance events add up over all
// renders of a test, so expected counts include the earlier ones, whereas `stderr_` holds only the
// output of the last captured render.
class KeepRangeRenderTest : public ::testing::Test {
 protected:
  // Returns the workspace-relative path, the form that a request takes and that the results and
  // messages quote.
  std::string add_media(Media kind, const std::string& relative) {
    const fs::path path = workspace_.path(relative);
    testing::copy_media_fixture(kind, path.parent_path(), path.filename().string());
    return relative;
  }

  // Renders with standard error captured into `stderr_`.
  Result<KeepRangeRender> render(const EngineContext& context, KeepRangeRequest req) {
    ::testing::internal::CaptureStderr();
    // GoogleTest allows one capture of standard error at a time, so this call must not run inside
    // another capture. Tests that drive the engine directly, for two renders or an abandoned one,
    // do their own capturing.
    auto out = engine_.run(render_keep_ranges(context, std::move(req)));
    stderr_ = ::testing::internal::GetCapturedStderr();
    return out;
  }
  Result<KeepRangeRender> render(KeepRangeRequest req) { return render(engine_.context(), std::move(req)); }

  // Goes on after a failed probe: the failure is recorded and an empty MediaInfo returned, so the
  // caller's later checks fail too instead of reading a value that isn't there.
  MediaInfo probe_artifact(const std::string& name) {
    auto info = engine_.run(run_ffprobe(engine_.context(), name, artifacts() / name));
    EXPECT_TRUE(info.ok()) << info.error().single_line();
    return info.ok() ? *info : MediaInfo{};
  }

  std::optional<Lineage> lineage_of(const std::string& name) {
    return testing::recorded_lineage(artifacts(), artifacts() / name);
  }

  // Copies the matching events out of a snapshot in the order they were recorded, so `back()` is
  // the latest run of that stage.
  std::vector<StageEvent> events(PerformanceStage stage) const {
    std::vector<StageEvent> out;
    for (const auto& event : engine_.context().performance->snapshot().events) {
      if (event.stage == stage) out.push_back(event);
    }
    return out;
  }

  // A context whose FFmpeg is a stand-in written to `folder`, with the software encoder.
  EngineContext standin_context(const fs::path& folder, const testing::FfmpegStandin& behaviour,
                                AccelerationMode decoder) const {
    return testing::with_ffmpeg(engine_.context(), testing::write_ffmpeg_standin(folder, behaviour), decoder,
                                AccelerationMode::software, testing::kUnwaitedProbeBound);
  }

  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }
  // The added newline ties the match to the end of a printed line: "Zuvo decoder: Videotoolbox"
  // does not match a line that goes on with a fallback reason.
  bool said(std::string_view line) const { return stderr_.find(std::string(line) + "\n") != std::string::npos; }

  // The order of these members matters: `tools_` and `engine_` are initialised from the workspace,
  // so it has to be built before them and destroyed after them.
  testing::TempWorkspace workspace_;
  fs::path tools_ = workspace_.path("tools");
  testing::TestEngine engine_{workspace_.root()};
  std::string stderr_;
};

// Relies on an FFmpeg whose VideoToolbox probes fail, so both decoder and encoder fall back to
// software and have to say why.
TEST_F(KeepRangeRenderTest, SeveralRangesToMp4OnTheSoftwareFallback) {
  const auto input = add_media(Media::video_with_audio, "clips/talk.mp4");
  const auto result = render(request(input, {{0, 0.6}, {0.8, 1.2}, {1.5, 2.0}}, "cut.mp4"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();

  EXPECT_EQ(result->input_path, "clips/talk.mp4");
  EXPECT_EQ(result->output_path, ".marlet/artifacts/cut.mp4");
  EXPECT_NEAR(result->input_duration_seconds, 2.0, 0.05);
  // The ranges add up to 0.6 + 0.4 + 0.5 s. At 25 fps, 1.5 s lies between two frame starts and
  // moves to 1.52 s, so the exact sum is 1.48 s and the tolerances here must allow for that frame.
  EXPECT_NEAR(result->output_duration_seconds, 1.5, 0.1);
  EXPECT_NEAR(result->removed_seconds, 0.5, 0.05);
  EXPECT_EQ(result->audio_fade_ms, std::optional<std::uint16_t>(5));
  // There is one fade entry per range. All three ranges are far longer than 10 ms, so half their
  // length does not limit the fade, and at normal speed nothing rescales it.
  EXPECT_EQ(result->applied_audio_fade_seconds, (std::vector<double>{0.005, 0.005, 0.005}));
  ASSERT_EQ(result->acceleration.inputs.size(), 1u);
  const auto& decoded = result->acceleration.inputs[0];
  EXPECT_EQ(decoded.input_path, "clips/talk.mp4");
  EXPECT_EQ(decoded.backend, AccelerationBackend::cpu);
  ASSERT_TRUE(decoded.fallback_reason.has_value());
  // Only the start is fixed, as the rest depends on the FFmpeg in use. The printed line is
  // compared below with the full reason taken from the result, so the two must agree word for
  // word.
  EXPECT_TRUE(decoded.fallback_reason->starts_with("hardware decoding not verified for this input: "));
  EXPECT_FALSE(result->acceleration.hardware_decode_observed);
  EXPECT_EQ(result->acceleration.video_filters, AccelerationBackend::cpu);
  EXPECT_EQ(result->encoder.codec, "libx264");
  ASSERT_TRUE(result->encoder.fallback_reason.has_value());
  EXPECT_TRUE(result->encoder.fallback_reason->starts_with("VideoToolbox encode probe failed: "));

  EXPECT_TRUE(said("Zuvo decoder: Cpu (" + *decoded.fallback_reason + ")")) << stderr_;
  EXPECT_TRUE(said("Zuvo encoder: libx264 (fallback: " + *result->encoder.fallback_reason + ")")) << stderr_;
  EXPECT_TRUE(said("Zuvo audio: Edit; 1 Zuvo lossy generation(s); lineage saved")) << stderr_;

  const MediaInfo output = probe_artifact("cut.mp4");
  EXPECT_TRUE(output.has_video);
  EXPECT_EQ(output.audio_codec, "aac");
  EXPECT_EQ(output.width, std::optional<U64>(320));
  const auto lineage = lineage_of("cut.mp4");
  ASSERT_TRUE(lineage.has_value());
  EXPECT_EQ(lineage->source_paths, (std::vector<std::string>{"clips/talk.mp4"}));
  // The source has no recorded generations and the AAC encode of this output adds the first.
  EXPECT_EQ(lineage->lossy_generations.value, 1u);
  EXPECT_EQ(lineage->operation, LineageOperation::edit);
  const auto renders = events(PerformanceStage::cut_render);
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].status, StageStatus::succeeded);
}

// The .m4a name alone turns the request into an audio context: the input has a picture, yet no
// decoder or encoder is chosen for it and neither is announced.
TEST_F(KeepRangeRenderTest, OneRangeToM4aIsAnAudioContextWithoutDecodingVideo) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto result = render(request(input, {{0.5, 1.5}}, "context.m4a"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_TRUE(said(kAudioContextLine));
  EXPECT_EQ(stderr_.find("Zuvo decoder: "), std::string::npos);
  EXPECT_EQ(stderr_.find("Zuvo encoder: "), std::string::npos);
  EXPECT_EQ(result->encoder.codec, "aac");
  EXPECT_FALSE(result->encoder.hardware_accelerated);
  EXPECT_TRUE(result->acceleration.inputs.empty());
  EXPECT_EQ(result->acceleration.video_filters, AccelerationBackend::not_required);
  EXPECT_NEAR(result->output_duration_seconds, 1.0, 0.1);
  const MediaInfo output = probe_artifact("context.m4a");
  EXPECT_FALSE(output.has_video);
  EXPECT_TRUE(output.has_audio);
  // Recorded as a diagnostic instead of an edit, and timed under a stage of its own, so counts of
  // cut renders leave audio contexts out.
  EXPECT_EQ(lineage_of("context.m4a")->operation, LineageOperation::diagnostic);
  EXPECT_EQ(events(PerformanceStage::audio_context_render).size(), 1u);
  EXPECT_TRUE(events(PerformanceStage::cut_render).empty());
}

TEST_F(KeepRangeRenderTest, SeveralRangesToM4aAreAnAudioContextCutToTheSample) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  // 0.5013 s is no frame's start: an audio context keeps the ranges as asked.
  const auto result = render(request(input, {{0, 0.5013}, {1, 1.5}}, "context.M4A"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_TRUE(said(kAudioContextLine));
  EXPECT_EQ(stderr_.find("Zuvo decoder: "), std::string::npos);
  EXPECT_TRUE(result->acceleration.inputs.empty());
  EXPECT_EQ(result->encoder.codec, "aac");
  ASSERT_EQ(result->kept_ranges.size(), 2u);
  // Compared exactly because the value must pass through untouched. Snapped to the 25 fps grid it
  // would have become 0.52.
  EXPECT_EQ(result->kept_ranges[0].end_seconds, 0.5013);
  const MediaInfo output = probe_artifact("context.M4A");
  EXPECT_FALSE(output.has_video);
  // 0.5013 + 0.5 s, with some room for the encoder's whole AAC frames.
  EXPECT_NEAR(output.duration_seconds, 1.0013, 0.03);
}

// The .MOV ending selects ALAC in either case. ALAC is lossless, so the lineage stays at 0
// generations.
TEST_F(KeepRangeRenderTest, UpperCaseMovKeepsLosslessAudio) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto result = render(request(input, {{0, 1}}, "master.MOV"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_EQ(probe_artifact("master.MOV").audio_codec, "alac");
  EXPECT_EQ(lineage_of("master.MOV")->lossy_generations.value, 0u);
  EXPECT_TRUE(said("Zuvo audio: Edit; 0 Zuvo lossy generation(s); lineage saved")) << stderr_;
}

TEST_F(KeepRangeRenderTest, ARotatedInputIsBakedUpright) {
  const auto input = add_media(Media::rotated_video, "phone.mp4");
  const auto result = render(request(input, {{0, 2}}, "upright.mp4"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  const MediaInfo output = probe_artifact("upright.mp4");
  // Both halves are needed: the pixels are turned, and no rotation is left in the file. A rotation
  // kept beside turned pixels would make a player turn the picture a second time.
  EXPECT_EQ(output.display_rotation_degrees, 0);
  EXPECT_EQ(output.width, std::optional<U64>(240));
  EXPECT_EQ(output.height, std::optional<U64>(320));
  // The pixels match the source as a player shows it (its matrix applied), not merely the shape.
  EXPECT_LT(mean_difference(gray_frame(artifacts() / "upright.mp4", 1.0), gray_frame(workspace_.path(input), 1.0)),
            4.0);
}

TEST_F(KeepRangeRenderTest, SpeedChangePassesTheTimingCheck) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  // Off the 25 fps grid: 0.013 s keeps the frame from 0.04 s, 1.987 s the one to 2 s.
  auto req = request(input, {{0.013, 1.987}}, "fast.mp4");
  // Speed divides the output time: the kept 1.96 s last about 1.307 s at 1.5. The kept ranges
  // themselves stay on the source's clock.
  req.playback_speed = 1.5;
  const auto result = render(std::move(req));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  ASSERT_EQ(result->kept_ranges.size(), 1u);
  EXPECT_NEAR(result->kept_ranges[0].start_seconds, 0.04, 1e-9);
  EXPECT_NEAR(result->kept_ranges[0].end_seconds, 2.0, 1e-9);
  EXPECT_NEAR(result->output_duration_seconds, 1.96 / 1.5, 0.15);
  EXPECT_DOUBLE_EQ(result->playback_speed, 1.5);
  ASSERT_EQ(result->applied_audio_fade_seconds.size(), 1u);
  // The 5 ms fade is reported as heard in the output, so speed 1.5 shortens it to about 3.33 ms.
  EXPECT_DOUBLE_EQ(result->applied_audio_fade_seconds[0], 0.005 / 1.5);
  EXPECT_TRUE(probe_artifact("fast.mp4").has_audio);
}

// `atempo` ends up to a window short of its tempo's length, most at the slow speeds: the
// stretched sound is padded to where the picture ends.
TEST_F(KeepRangeRenderTest, ASpeedChangesSoundEndsWithItsPicture) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  // The 2 s clip becomes 8 s, 4 s and 0.5 s long, which covers strong slowing as well as speeding
  // up.
  for (const double speed : {0.25, 0.5, 4.0}) {
    const std::string name = "speed-" + shortest_decimal(speed) + ".mp4";
    auto req = request(input, {{0, 2}}, name);
    req.playback_speed = speed;
    const auto result = render(std::move(req));
    ASSERT_TRUE(result.ok()) << result.error().single_line();
    const testing::StreamLengths lengths = testing::stated_stream_lengths(artifacts() / name);
    // 50 pictures at 25 fps, stretched to the nearest picture (12.5 at speed 4).
    EXPECT_NEAR(lengths.picture, 2 / speed, 1.0 / 50 + 0.001) << name;
    // Half a picture at 25 fps is 0.02 s, and 1 ms more covers rounding in the stated lengths.
    // Sound is compared with the picture's actual length, not with the ideal one, since the
    // picture itself may be rounded.
    EXPECT_NEAR(lengths.sound, lengths.picture, 1.0 / 50 + 0.001) << name;
  }
}

TEST_F(KeepRangeRenderTest, SilentInputRendersWithoutAudioOrLineage) {
  const auto input = add_media(Media::silent_video, "quiet.mp4");
  const auto result = render(request(input, {{0, 0.8}, {1.2, 2}}, "quiet-cut.mp4"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // Without sound no fade is applied, so the list is empty, but the setting that was asked for is
  // still reported on the next line.
  EXPECT_TRUE(result->applied_audio_fade_seconds.empty());
  EXPECT_EQ(result->audio_fade_ms, std::optional<std::uint16_t>(5));
  const MediaInfo output = probe_artifact("quiet-cut.mp4");
  EXPECT_FALSE(output.has_audio);
  EXPECT_NEAR(output.duration_seconds, 1.6, 0.1);
  // The listing would also show a lineage record beside the video, so this exact set proves that
  // none was written.
  EXPECT_EQ(testing::artifact_names(artifacts()), (std::set<std::string>{"quiet-cut.mp4"}));
  EXPECT_EQ(stderr_.find("Zuvo audio: "), std::string::npos);
}

TEST_F(KeepRangeRenderTest, AnEditOfALossyDeliveryIsRefusedBeforeRendering) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  ASSERT_TRUE(render(request(input, {{0, 1.5}}, "delivery.mp4")).ok());
  fs::create_directories(workspace_.path("exports"));
  // The copy has another folder and another name but the same bytes, and those are what the
  // lineage recognises it by.
  fs::copy_file(artifacts() / "delivery.mp4", workspace_.path("exports/final.mp4"));

  const auto refused = render(request("exports/final.mp4", {{0, 1}}, "again.mp4"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(),
            "audio fidelity guard: input exports/final.mp4 is a known lossy Zuvo delivery (1 generation(s)). Rebuild "
            "from original/lossless master; source references: [\"talk.mp4\"]. Changing filename or converting to "
            "MOV does not restore fidelity");
  EXPECT_FALSE(fs::exists(artifacts() / "again.mp4"));
  // The one event belongs to the first delivery. The refused edit adds none, so the guard spoke
  // before FFmpeg was started for the render.
  EXPECT_EQ(events(PerformanceStage::cut_render).size(), 1u);
  // An audio context of the delivery is only a diagnostic, and allowed.
  EXPECT_TRUE(render(request("exports/final.mp4", {{0, 1}}, "listen.m4a")).ok());
}

// The lineage's hash of the input runs beside the input's probes, and of the output beside
// the output's probe; their outcomes keep their own places in the render's order.
TEST_F(KeepRangeRenderTest, TheLineageHashesRunBesideTheProbesButReportInTheirPlace) {
  // Makes a known lossy delivery first, since every later case that reads it would be refused by
  // the fidelity guard if nothing earlier went wrong. That is how the test tells which step spoke
  // first.
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto delivered = render(request(input, {{0, 1.5}}, "delivery.mp4"));
  ASSERT_TRUE(delivered.ok()) << delivered.error().single_line();
  // The record was found under the published bytes, hashed before they were published.
  ASSERT_TRUE(lineage_of("delivery.mp4").has_value());
  fs::create_directories(workspace_.path("exports"));
  fs::copy_file(artifacts() / "delivery.mp4", workspace_.path("exports/final.mp4"));
  testing::TempWorkspace elsewhere;
  fs::copy_file(artifacts() / "delivery.mp4", elsewhere.path("outside.mp4"));
  // The link lies inside the workspace but leads out of it, to bytes that have a lineage record.
  // The path check must win over the fidelity guard.
  fs::create_symlink(elsewhere.path("outside.mp4"), workspace_.path("outside.mp4"));

  // Each input fails both the probe (or a check after it) and the lineage: the earlier step speaks.
  const struct {
    KeepRangeRequest request;
    std::string message;
  } cases[] = {
      {request("outside.mp4", {{0, 1}}, "a.mp4"), "path escapes the configured workspace root: outside.mp4"},
      {request("missing.mp4", {{0, 1}}, "a.mp4"), "path does not exist: missing.mp4"},
      {request("exports/final.mp4", {{0, 99}}, "a.mp4"), "range 0 exceeds media duration "},
      {request("exports/final.mp4", {{0, 1}}, "a.mp4"), "audio fidelity guard: input exports/final.mp4 is a known"},
  };
  // The two cases on final.mp4 differ only in their range: 99 s fails the range check, which comes
  // first, and 1 s passes it and reaches the guard.
  for (const auto& c : cases) {
    const auto result = render(c.request);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_TRUE(result.error().single_line().starts_with(c.message)) << result.error().single_line();
  }
  EXPECT_EQ(testing::artifact_names(artifacts()).count("a.mp4"), 0u);
  // Still only the delivery's own render, so all four refusals came before encoding.
  EXPECT_EQ(events(PerformanceStage::cut_render).size(), 1u);
}

// A thousand ranges: once a graph of a thousand filters that FFmpeg took minutes over, and
// one past the length of one argument, now two expressions read from a file.
TEST_F(KeepRangeRenderTest, AThousandRangesRenderAndLastTheirFramesTime) {
  const fs::path clip = testing::cached_fixture(
      {"hundred_fps_clip.mp4",
       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=100:duration=20", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000:duration=20", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}});
  testing::copy_fixture_file(clip, workspace_.root(), "busy.mp4");
  // Each range holds one frame start, 3 ms after the range's own start.
  std::vector<ClipRange> ranges;
  const std::size_t count = 1000;
  // At 100 fps a frame starts every 0.01 s. Range 7 runs from 0.147 to 0.1525 s and holds only the
  // start at 0.15, so it keeps that whole frame, 0.15 to 0.16. The frames between are dropped, so
  // no two kept ranges touch and merge.
  for (std::size_t i = 0; i < count; ++i) ranges.push_back({i * 0.02 + 0.007, i * 0.02 + 0.0125});
  const auto result = render(request("busy.mp4", ranges, "many.mp4"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  ASSERT_EQ(result->kept_ranges.size(), count);
  EXPECT_NEAR(result->kept_ranges[7].start_seconds, 0.15, 1e-9);
  EXPECT_NEAR(result->kept_ranges[7].end_seconds, 0.16, 1e-9);
  const MediaInfo output = probe_artifact("many.mp4");
  EXPECT_TRUE(output.has_audio);
  // A thousand frames of 0.01 s each, though the ranges as asked cover only 5.5 s.
  EXPECT_NEAR(output.duration_seconds, 10.0, 0.03);
}

TEST_F(KeepRangeRenderTest, RefusalsComeBeforeAnyOutput) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto quiet = add_media(Media::silent_video, "quiet.mp4");
  // The file has a video extension but only sound inside, so the refusal has to come from the
  // probed streams and not from the name.
  testing::copy_media_fixture(Media::audio_only, workspace_.root(), "voice-only.mp4");
  workspace_.write(".marlet/artifacts/taken.mp4", "the user's file");
  auto fade = request(input, {{0, 1}}, "a.mp4");
  fade.joins = EdgeFades{201};
  const auto too_long = render(fade);
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error().single_line(), "audio_fade_ms must be between 0 and 200");
  // This check must stay ahead of the cases below: their probes record inspect events in the same
  // log, and it would then fail.
  EXPECT_TRUE(events(PerformanceStage::inspect).empty()) << "the fade is refused before any probe";

  const struct {
    KeepRangeRequest request;
    std::string message;
  } cases[] = {
      {request("voice-only.mp4", {{0, 1}}, "a.mp4"), "input has no video stream"},
      {request(input, {}, "a.mp4"), "keep_ranges must contain at least one range"},
      {request(input, {{0, 2.5}}, "a.mp4"), "range 0 exceeds media duration "},
      {request(input, {{0, 1}}, "a.mkv"), "cut output_name must end with .mp4, .mov or .m4a"},
      {request(quiet, {{0, 1}}, "a.m4a"), "audio context output requires an audio stream"},
      {request(input, {{0, 1}}, "taken.mp4"), "artifact already exists; choose a new output_name: taken.mp4"},
  };
  // Messages are matched by their start because some of them go on with a probed number, such as
  // the media's duration.
  for (const auto& c : cases) {
    const auto result = render(c.request);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_TRUE(result.error().single_line().starts_with(c.message)) << result.error().single_line();
  }
  // The refused names left nothing behind, and the file that held its name before the call is
  // neither removed nor rewritten.
  EXPECT_EQ(testing::artifact_names(artifacts()), (std::set<std::string>{"taken.mp4"}));
  EXPECT_EQ(testing::read_file(artifacts() / "taken.mp4"), "the user's file");
  EXPECT_TRUE(events(PerformanceStage::cut_render).empty());
}

// The render's encode and its audio decoder each fail in their own words; either way the
// output this call created is gone. A failed decoder also stops the encode, whose picture
// would have no sound.
TEST_F(KeepRangeRenderTest, AFailedRunRemovesOnlyTheOutputItCreated) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const struct {
    // Picks the run that breaks: the output's name is found in the encode's arguments, while
    // "pipe:1" belongs to the audio decoder, which writes to standard output.
    const char* selector;
    const char* output;
    const char* message;
    StageStatus decode;
  } cases[] = {
      {"broken.mp4", "broken.mp4", "ffmpeg render failed: stand-in: the render broke off", StageStatus::succeeded},
      {"pipe:1", "deaf.mp4", "ffmpeg could not decode the input's audio: stand-in: the render broke off",
       StageStatus::failed},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    testing::TempWorkspace tools;
    const auto context = standin_context(tools.root(), {.run = StandinProbe::fails, .run_selector = c.selector},
                                         AccelerationMode::software);
    const auto result = render(context, request(input, {{0, 1}}, c.output));
    ASSERT_FALSE(result.ok()) << c.output;
    EXPECT_EQ(result.error().single_line(), c.message);
    EXPECT_FALSE(fs::exists(artifacts() / c.output));
    const auto renders = events(PerformanceStage::cut_render);
    const auto decodes = events(PerformanceStage::audio_extraction);
    // Events add up over the loop, so case i expects i + 1 of them. These must be assertions,
    // since `back()` on an empty list would be undefined.
    ASSERT_EQ(renders.size(), i + 1) << c.output;
    ASSERT_EQ(decodes.size(), i + 1) << c.output;
    // The render counts as failed in both cases; only the decoder's own status tells which of the
    // two runs broke.
    EXPECT_EQ(renders.back().status, StageStatus::failed) << c.output;
    EXPECT_EQ(decodes.back().status, c.decode) << c.output;
  }
  EXPECT_EQ(testing::artifact_names(artifacts()), (std::set<std::string>{}));
}

// On a full volume FFmpeg may exit 0 with only its trailer unwritten; the message then gives
// its reason, not the probe's complaint about the file it left.
TEST_F(KeepRangeRenderTest, AFullVolumeIsToldInFfmpegsOwnWords) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  // The result has to outlive the block below, so it starts out as an error, which also makes the
  // test fail if the render never assigns it.
  Result<KeepRangeRender> result = Error("not rendered");
  {
    // The limit of 1024 bytes is tied to this block, so it covers the render but not the checks
    // that follow.
    const testing::FileSizeLimit limit(1024);
    result = render(request(input, {{0, 1.5}}, "full.mp4"));
  }
  ASSERT_FALSE(result.ok());
  const std::string message = result.error().single_line();
  EXPECT_TRUE(message.starts_with("ffmpeg render failed: ")) << message;
  // This is the system's text for a write past the file size limit, which shows that FFmpeg's
  // reason reached the message.
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  EXPECT_EQ(testing::artifact_names(artifacts()), std::set<std::string>{});
}

TEST_F(KeepRangeRenderTest, AWrongPictureIsRemovedButAMistimedRetimingStaysForDiagnosis) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto software_standin = [&](StandinProbe run) {
    return standin_context(tools_, {.run = run}, AccelerationMode::software);
  };

  // A picture of the wrong size is of no use, so this output is deleted. The mistimed one further
  // down is kept, and its message says where to find it.
  const auto misshapen = render(software_standin(StandinProbe::misshapes), request(input, {{0, 1}}, "small.mp4"));
  ASSERT_FALSE(misshapen.ok());
  EXPECT_EQ(misshapen.error().single_line(), "rendered video orientation mismatch: expected 320x240, got 64x64");
  EXPECT_FALSE(fs::exists(artifacts() / "small.mp4"));

  auto retimed = request(input, {{0, 2}}, "fast.mp4");
  retimed.playback_speed = 1.5;
  const auto mistimed = render(software_standin(StandinProbe::truncates), std::move(retimed));
  ASSERT_FALSE(mistimed.ok());
  EXPECT_EQ(mistimed.error().single_line(),
            "speed render audio presence/duration mismatch; diagnostic artifact retained at .marlet/artifacts/fast.mp4");
  // The kept file must still open as video, or it would be no help in a diagnosis.
  EXPECT_TRUE(probe_artifact("fast.mp4").has_video);
  // Neither output was approved, so neither has a lineage record.
  EXPECT_EQ(testing::artifact_names(artifacts()), (std::set<std::string>{"fast.mp4"}));
  EXPECT_EQ(stderr_.find("Zuvo audio: "), std::string::npos);
}

TEST_F(KeepRangeRenderTest, AnAbandonedRenderKillsFfmpegRemovesItsOutputAndFreesTheName) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto context = standin_context(tools_, {.run = StandinProbe::hangs}, AccelerationMode::software);
  ::testing::internal::CaptureStderr();
  // Returns only after the cancelled render has cleaned up, so the process and file checks below
  // need no waiting.
  const bool abandoned =
      engine_.run(abandon_render_during(context, request(input, {{0, 1}}, "stuck.mp4"), tools_, "run"));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(abandoned) << "the stand-in's render never started";
  // The encode and its audio decoder, or the one that had started when the call was abandoned.
  const auto pids = testing::standin_pids(tools_, "run");
  // The abandon may arrive before the second of the two processes has started, so one pid is as
  // valid as two. None would mean that nothing was tested.
  ASSERT_GE(pids.size(), 1u);
  ASSERT_LE(pids.size(), 2u);
  for (const int pid : pids) EXPECT_TRUE(testing::process_is_gone(pid)) << pid;
  EXPECT_FALSE(fs::exists(artifacts() / "stuck.mp4"));
  // A reservation succeeds only for a name that no file or earlier call still holds, so this
  // covers the claim on the name as well as the deleted file.
  EXPECT_TRUE(reserve_artifact(engine_.context(), "stuck.mp4", "mp4").ok()) << "the name is free again";

  // Abandoned while its probes run side by side: the decode probe is killed as well.
  const fs::path probing_tools = tools_ / "probing";
  // The decoder mode must be automatic here: the software mode used above asks for no decode
  // probe, so there would be nothing to hang. A separate tools folder keeps these calls out of the
  // earlier pids.
  const auto probing =
      standin_context(probing_tools, {.decode_probe = StandinProbe::hangs}, AccelerationMode::automatic);
  ::testing::internal::CaptureStderr();
  const auto abandoning = std::chrono::steady_clock::now();
  const bool abandoned_probing = engine_.run(
      abandon_render_during(probing, request(input, {{0, 1}}, "early.mp4"), probing_tools, "decode_probe"));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(abandoned_probing) << "the stand-in's decode probe never started";
  // A third of the probe's own time limit leaves room for a slow machine and still shows that the
  // limit was not what ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - abandoning, testing::kUnwaitedProbeBound / 3)
      << "the abandon reaches the decode probe instead of waiting for its bound";
  const auto probe_pids = testing::standin_pids(probing_tools, "decode_probe");
  ASSERT_EQ(probe_pids.size(), 1u);
  EXPECT_TRUE(testing::process_is_gone(probe_pids[0]));
  // The call ended while probing, so the render itself must never have been started.
  EXPECT_EQ(testing::standin_calls(probing_tools, "run"), 0u);
}

TEST_F(KeepRangeRenderTest, ConcurrentRendersOfOneNameLeaveTheWinnersArtifactAlone) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto [one, two] = engine_.run(render_two(engine_.context(), request(input, {{0, 1}}, "same.mp4"),
                                                 request(input, {{1, 2}}, "same.mp4")));
  // Two bools that differ mean one success and one refusal. Both winning would be an overwrite,
  // and both losing would leave the name without an owner.
  ASSERT_NE(one.ok(), two.ok()) << "exactly one of the two may render";
  const auto& refused = one.ok() ? two : one;
  EXPECT_EQ(refused.error().single_line(), "artifact already exists; choose a new output_name: same.mp4");
  // The loser's cleanup must not delete by name, or it would take the winner's file with it.
  // Either range lasts 1 s, so the length check holds whichever render won.
  EXPECT_TRUE(probe_artifact("same.mp4").has_video);
  EXPECT_NEAR(probe_artifact("same.mp4").duration_seconds, 1.0, 0.1);
}

TEST_F(KeepRangeRenderTest, HardwarePathThroughTheStandIn) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  const auto ffmpeg = testing::write_ffmpeg_standin(tools_, testing::FfmpegStandin{});
  const auto context = testing::with_ffmpeg(engine_.context(), ffmpeg, AccelerationMode::automatic,
                                            AccelerationMode::automatic, kHardwareProbeTimeout);
  ::testing::internal::CaptureStderr();
  const auto [one, two] =
      engine_.run(render_two(context, request(input, {{0, 1}}, "a.mp4"), request(input, {{1, 2}}, "b.mp4")));
  stderr_ = ::testing::internal::GetCapturedStderr();
  for (const auto* result : {&one, &two}) {
    ASSERT_TRUE(result->ok()) << result->error().single_line();
    EXPECT_EQ((*result)->encoder.codec, "h264_videotoolbox");
    EXPECT_TRUE((*result)->encoder.hardware_accelerated);
    EXPECT_EQ((*result)->acceleration.inputs[0].backend, AccelerationBackend::videotoolbox);
    EXPECT_TRUE((*result)->acceleration.hardware_decode_observed);
  }
  // Whether the encoder works is a property of the machine, so one answer serves both renders.
  // Decoding depends on the file, so the probe below runs once for each render even though both
  // read the same input.
  EXPECT_EQ(testing::standin_calls(tools_, "encode_probe"), 1u) << "concurrent renders share one encode probe";
  EXPECT_EQ(testing::standin_calls(tools_, "decode_probe"), 2u) << "every render probes its own input";
  // Matched up to the newline, so this also shows that no fallback reason was printed.
  EXPECT_TRUE(said("Zuvo decoder: Videotoolbox")) << stderr_;
  EXPECT_TRUE(said("Zuvo encoder: h264_videotoolbox")) << stderr_;
}

// The decode probe starts beside the input probe; its outcome is reported only where the
// render adds its input, and a failed input probe ends it at once.
TEST_F(KeepRangeRenderTest, TheDecodeProbeRunsBesideTheInputProbeButReportsInItsPlace) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  workspace_.write("broken.mp4", "not a video");

  auto hangs = standin_context(tools_ / "hangs", {.decode_probe = StandinProbe::hangs}, AccelerationMode::automatic);
  // The input probe fails only once the decode probe runs, which it can only do beside it.
  hangs.tools.ffprobe = testing::write_ffprobe_after_standin(tools_ / "probe", tools_ / "hangs", "decode_probe", 1);
  const auto started = std::chrono::steady_clock::now();
  const auto unreadable = render(hangs, request("broken.mp4", {{0, 1}}, "a.mp4"));
  ASSERT_FALSE(unreadable.ok());
  EXPECT_TRUE(unreadable.error().single_line().starts_with("ffprobe could not inspect broken.mp4: "))
      << unreadable.error().single_line();
  EXPECT_LT(std::chrono::steady_clock::now() - started, testing::kUnwaitedProbeBound / 3)
      << "the failed input probe ends the decode probe instead of waiting for its bound";
  const auto pids = testing::standin_pids(tools_ / "hangs", "decode_probe");
  ASSERT_EQ(pids.size(), 1u) << "the decode probe started before the input probe failed";
  EXPECT_TRUE(testing::process_is_gone(pids[0]));
  EXPECT_EQ(stderr_.find("Zuvo decoder:"), std::string::npos);

  // In hardware mode a failed decode probe is an error of its own, so two errors compete here. The
  // range check comes earlier in the render's order and must be the one reported.
  const auto strict =
      standin_context(tools_ / "fails", {.decode_probe = StandinProbe::fails}, AccelerationMode::hardware);
  const auto too_long = render(strict, request(input, {{0, 99}}, "a.mp4"));
  ASSERT_FALSE(too_long.ok());
  EXPECT_TRUE(too_long.error().single_line().starts_with("range 0 exceeds media duration "))
      << too_long.error().single_line();
  // The probe did run, so its failure was known and held back, not missed because the probe was
  // skipped.
  EXPECT_EQ(testing::standin_calls(tools_ / "fails", "decode_probe"), 1u);
  EXPECT_EQ(stderr_.find("Zuvo decoder:"), std::string::npos);
  EXPECT_TRUE(testing::artifact_names(artifacts()).empty());
}

TEST_F(KeepRangeRenderTest, HardwareModesRefuseBeforeTheRenderRuns) {
  const auto input = add_media(Media::video_with_audio, "talk.mp4");
  // Uses the engine's own FFmpeg, so both cases need a machine where the VideoToolbox probes
  // really fail.
  const auto& real = engine_.context().tools.ffmpeg;
  const struct {
    AccelerationMode decoder, encoder;
    std::string prefix;
  } cases[] = {
      {AccelerationMode::hardware, AccelerationMode::software,
       "hardware decoding required: hardware decoding not verified for this input: "},
      {AccelerationMode::software, AccelerationMode::hardware,
       "hardware encoder unavailable; use MARLET_ENCODER=software to opt out: VideoToolbox encode probe failed: "},
  };
  // Each case demands hardware on one side and sets the other to software, so only the demanded
  // side can be the cause of the refusal.
  for (const auto& c : cases) {
    const auto context = testing::with_ffmpeg(engine_.context(), real, c.decoder, c.encoder, kHardwareProbeTimeout);
    const auto result = render(context, request(input, {{0, 1}}, "never.mp4"));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().single_line().starts_with(c.prefix)) << result.error().single_line();
  }
  EXPECT_FALSE(fs::exists(artifacts() / "never.mp4"));
  // Neither case recorded a cut render, so the refusal costs no encode and leaves no output under
  // the name.
  EXPECT_TRUE(events(PerformanceStage::cut_render).empty());
}

}  // namespace
}  // namespace zuvo
