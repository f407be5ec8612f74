// The clip-plan render over hand-written plans of a real 2 s clip: refusals before any
// render, the real renders with and without copies beside the source, and a failure mid-way.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/clips/clip_plan.h"
#include "video/clips/clip_plan_render.h"
#include "video/media/media_probe.h"
#include "video/workspace/source_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Every clip gets the same word ids and excerpt, so tests tell clips apart by id and range alone.
// The range is taken as given, which lets a test place a clip past the end of the source.
ClipCandidate planned_clip(const std::string& id, double start, double end) {
  ClipCandidate out;
  out.id = id;
  out.first_word_id = "w000001";
  out.last_word_id = "w000002";
  out.range = {start, end};
  out.transcript_excerpt = "tone words";
  return out;
}

TEST(ClipRenderCheckTest, AudioPresenceAndDurationWithinPointFifteen) {
  // The range lasts 2 s, so a rendered clip may last from 1.85 to 2.15 s; 1.84 and 2.16 are each
  // 0.01 s too far off.
  const ClipRange range{1, 3};
  const auto clip = [](bool audio, double duration) {
    MediaInfo info;
    info.has_audio = audio;
    info.duration_seconds = duration;
    return info;
  };
  // The audio flags must agree in both directions: a silent clip of an audible source fails, and
  // so does an audible clip of a silent source, even when the duration is exactly 2 s.
  const struct {
    bool source_audio;
    MediaInfo clip;
    bool matches;
  } cases[] = {
      {true, clip(true, 2), true},      {true, clip(true, 1.85), true},  {true, clip(true, 1.84), false},
      {true, clip(true, 2.15), true},   {true, clip(true, 2.16), false}, {true, clip(false, 2), false},
      {false, clip(true, 2), false},    {false, clip(false, 2), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clip_render_matches(c.source_audio, c.clip, range), c.matches)
        << c.source_audio << " " << c.clip.has_audio << " " << c.clip.duration_seconds;
  }
}

class RenderClipPlanTest : public ::testing::Test {
 protected:
  // A failed probe throws because the ASSERT macros cannot be used in a constructor. The duration
  // is measured rather than written down, so the cases just past the end follow the real length of
  // the fixture.
  RenderClipPlanTest() {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("clips"), "talk.mp4");
    auto probed = engine_.run(probe_media(engine_.context(), "clips/talk.mp4"));
    if (!probed.ok()) throw std::runtime_error(probed.error().single_line());
    duration_ = probed->duration_seconds;
  }

  // A plan of clips/talk.mp4 with its current stamp, saved in the artifacts folder.
  std::string save_plan(const std::string& name, std::vector<ClipCandidate> candidates) {
    ClipPlan plan;
    plan.input_path = "clips/talk.mp4";
    plan.transcript_path = "talk.json";
    plan.creative_prompt = "clips";
    // The stamp describes the source as it is at this moment. Changing the file afterwards makes
    // the saved plan stale, which the refusal test uses on purpose.
    plan.source_stamp = *compute_source_stamp(workspace_.path("clips/talk.mp4"));
    // The size has to be read before the candidates are moved into the plan a few lines below.
    plan.requested_count = candidates.size();
    plan.min_seconds = 0.2;
    plan.max_seconds = 2;
    plan.candidates = std::move(candidates);
    plan.limitations = std::string(kClipPlanLimitations);
    // The plan sits among the artifacts, so exact listings of that folder have to include its
    // name. The same workspace-relative path is recorded in the plan and returned for use as the
    // request's plan_path.
    const std::string path = ".marlet/artifacts/" + name;
    workspace_.write(path, to_pretty_json(clip_plan_value(plan, path)));
    return path;
  }

  // The output name is built from prefix, clip id and format: "promo", "clip-1-2" and mp4 give
  // promo-clip-1-2.mp4. Fields not set here keep their defaults, and by default a copy is exported
  // beside the source.
  static RenderClipPlanArgs args(const std::string& plan_path, std::vector<std::string> ids) {
    RenderClipPlanArgs out;
    out.plan_path = plan_path;
    out.approved_clip_ids = std::move(ids);
    out.output_prefix = "promo";
    out.format = ClipFormat::mp4;
    return out;
  }

  Result<Json> render(RenderClipPlanArgs request) { return render_in(engine_.context(), std::move(request)); }
  // Taking the context as a parameter lets a test swap in another ffmpeg while the fixture's
  // engine still runs the operation.
  Result<Json> render_in(const EngineContext& context, RenderClipPlanArgs request) {
    return engine_.run(render_clip_plan(context, std::move(request)));
  }

  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }

  testing::TempWorkspace workspace_;
  // Built from the workspace root, so it must stay declared after workspace_; it is also destroyed
  // first, while the folder still exists.
  testing::TestEngine engine_{workspace_.root()};
  double duration_ = 0;
};

TEST_F(RenderClipPlanTest, ApprovedClipsInTheGivenOrderWithCopiesBesideTheSource) {
  const auto plan = save_plan("plan.json", {planned_clip("clip-1-2", 0, 0.9), planned_clip("clip-3-4", 1, 1.9)});
  // The ids are approved in the reverse of the plan's order, so outputs that followed the plan
  // instead would fail the checks below.
  const auto report = render(args(plan, {"clip-3-4", "clip-1-2"}));
  ASSERT_TRUE(report.ok()) << report.error().single_line();

  EXPECT_EQ((*report)["plan_path"], plan);
  EXPECT_EQ((*report)["approved_clip_ids"], Json({"clip-3-4", "clip-1-2"}));
  EXPECT_EQ((*report)["report_path"], ".marlet/artifacts/promo-clips-report.json");
  // The saved report must be byte for byte the pretty-printed form of the returned value.
  EXPECT_EQ(testing::read_file(artifacts() / "promo-clips-report.json"), to_pretty_json(*report));
  const Json& outputs = (*report)["outputs"];
  ASSERT_EQ(outputs.size(), 2u);
  // A frame lasts 0.04 s at 25 fps. The end at 0.9 s falls halfway through the 23rd frame, which
  // is kept whole, so the clip ends at 23 * 0.04 = 0.92 s; likewise 1.9 s becomes 48 * 0.04 = 1.92
  // s. The starts at 0 and 1 s already lie on frame edges.
  const struct {
    const char* id;
    double start;
    double end;
  } expected[] = {{"clip-3-4", 1, 1.92}, {"clip-1-2", 0, 0.92}};  // the 25 fps frames each clip keeps
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string id = expected[i].id;
    const Json& entry = outputs[i];
    EXPECT_EQ(entry["clip_id"], id);
    EXPECT_EQ(entry["render"]["output_path"], ".marlet/artifacts/promo-" + id + ".mp4");
    EXPECT_EQ(entry["render"]["kept_ranges"], Json::array({Json{{"end_seconds", expected[i].end},
                                                               {"start_seconds", expected[i].start}}}));
    EXPECT_EQ(entry["render"]["audio_fade_ms"], 5);
    const Json& exported = entry["export"];
    EXPECT_EQ(exported["artifact_path"], ".marlet/artifacts/promo-" + id + ".mp4");
    EXPECT_EQ(exported["output_path"], "clips/promo-" + id + ".mp4");
    EXPECT_EQ(exported["source_path"], "clips/talk.mp4");
    EXPECT_EQ(exported["used_default_name"], false);
    EXPECT_EQ(exported["used_source_directory"], true);
    EXPECT_EQ(exported["size_bytes"], fs::file_size(workspace_.path("clips/promo-" + id + ".mp4")));
    // The export is compared by content with the artifact, so it has to be a plain copy and not a
    // second encode.
    EXPECT_EQ(testing::read_file(workspace_.path("clips/promo-" + id + ".mp4")),
              testing::read_file(artifacts() / ("promo-" + id + ".mp4")));
  }
  // A repeated call is refused by the names it would take again.
  const auto again = render(args(plan, {"clip-1-2"}));
  // By now the artifact, its copy beside the source and the report all exist. The message names
  // the artifact, so that check comes before the other two.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().single_line(), "artifact already exists; choose a new output_name: promo-clip-1-2.mp4");
}

TEST_F(RenderClipPlanTest, WithoutCopiesNothingIsWrittenBesideTheSource) {
  const auto plan = save_plan("plan.json", {planned_clip("clip-1-2", 0.2, 1.4)});
  auto request = args(plan, {"clip-1-2"});
  request.format = ClipFormat::mov;
  // Turning the export off leaves a null under "export" in the output entry, while the artifact
  // and the report are still written.
  request.export_beside_source = false;
  const auto report = render(request);
  ASSERT_TRUE(report.ok()) << report.error().single_line();
  EXPECT_TRUE((*report)["outputs"][0]["export"].is_null());
  EXPECT_EQ((*report)["outputs"][0]["render"]["output_path"], ".marlet/artifacts/promo-clip-1-2.mov");
  // An exact set, so a stray temporary file beside the source would fail here as well.
  EXPECT_EQ(testing::file_names(workspace_.path("clips")), std::set<std::string>{"talk.mp4"});
  const auto names = testing::artifact_names(artifacts());
  EXPECT_TRUE(names.contains("promo-clip-1-2.mov"));
  EXPECT_TRUE(names.contains("promo-clips-report.json"));
}

TEST_F(RenderClipPlanTest, EveryRefusalComesBeforeTheFirstRender) {
  const double past_by_a_hundredth = duration_ + 0.01;
  // One plan serves every case. clip-5-5 ends exactly 0.01 s past the source and clip-6-6 0.011 s
  // past it, while clip/7 has a good range so that only its id can be at fault.
  const auto plan = save_plan("plan.json", {planned_clip("clip-1-2", 0, 0.9), planned_clip("clip-3-4", 1, 1.9),
                                            planned_clip("clip-5-5", 1.5, past_by_a_hundredth),
                                            planned_clip("clip-6-6", 1.5, duration_ + 0.011),
                                            planned_clip("clip/7", 0, 1)});
  // Each file made here takes one name under a prefix of its own, so each collision case can meet
  // only the refusal it is about.
  workspace_.write(".marlet/artifacts/taken-clip-3-4.mp4", "x");
  workspace_.write("clips/beside-clip-3-4.mp4", "x");
  workspace_.write(".marlet/artifacts/report-clips-report.json", "{}");
  // The link's target does not exist, so a check that follows links would find the name free. The
  // refusal has to look at the link itself.
  fs::create_symlink("nowhere.mp4", workspace_.path("clips/dangling-clip-3-4.mp4"));
  const auto with = [&](std::vector<std::string> ids, const char* prefix = "promo") {
    auto request = args(plan, std::move(ids));
    request.output_prefix = prefix;
    return request;
  };
  std::vector<std::string> eleven;
  // None of clip-0 to clip-10 is in the plan, yet the expected message is the one about the list
  // of ids: its size is checked before any id is looked up.
  for (int i = 0; i < 11; ++i) eleven.push_back("clip-" + std::to_string(i));
  const std::string ids(kApprovedIdsRefused);
  const struct {
    const char* name;
    RenderClipPlanArgs request;
    std::string message;
  } cases[] = {
      {"no ids", with({}), ids},
      {"eleven ids", with(eleven), ids},
      {"an id twice", with({"clip-1-2", "clip-3-4", "clip-1-2"}), ids},
      {"an unsafe prefix", with({"clip-1-2"}, "a/b"),
       "output_name must be a safe filename using letters, numbers, dash, underscore, or dot"},
      {"an id the plan lacks, after a good one", with({"clip-1-2", "clip-9-9"}), std::string(kUnknownApprovedClip)},
      // 0.01 s past the end passes its check, so the next id is the one refused.
      {"0.01 s past the end", with({"clip-5-5", "clip-9-9"}), std::string(kUnknownApprovedClip)},
      {"an unsafe id", with({"clip/7"}),
       "output_name must be a safe filename using letters, numbers, dash, underscore, or dot"},
      {"a clip name taken in the artifacts folder", with({"clip-1-2", "clip-3-4"}, "taken"),
       "artifact already exists; choose a new output_name: taken-clip-3-4.mp4"},
      {"a clip name taken beside the source", with({"clip-1-2", "clip-3-4"}, "beside"),
       "clip export already exists: beside-clip-3-4.mp4"},
      {"a dangling link beside the source", with({"clip-3-4"}, "dangling"),
       "clip export already exists: dangling-clip-3-4.mp4"},
      {"a taken report name", with({"clip-1-2"}, "report"),
       "artifact already exists; choose a new output_name: report-clips-report.json"},
  };
  for (const auto& c : cases) {
    const auto refused = render(c.request);
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error().single_line(), c.message) << c.name;
  }

  // This case stands outside the table because its message ends in the measured duration. Parsing
  // that number back must give exactly duration_, so it has to be printed with enough digits to
  // survive the round trip.
  const auto late = render(with({"clip-6-6"}));
  ASSERT_FALSE(late.ok());
  const std::string message = late.error().single_line();
  const std::string prefix = "range 0 exceeds media duration ";
  ASSERT_TRUE(message.starts_with(prefix)) << message;
  EXPECT_EQ(std::stod(message.substr(prefix.size())), duration_);

  // A touched source (same bytes, a new modification time) is refused before the ids are read.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 5}};
  // UTIME_OMIT leaves the access time alone and only the modification time changes. This comes
  // last because it makes the plan stale for any later call. The repeated id in the next request
  // would earn its own refusal, so getting the stamp message shows which check runs first.
  ASSERT_EQ(::utimensat(AT_FDCWD, workspace_.path("clips/talk.mp4").c_str(), times, 0), 0);
  const auto touched = render(with({"clip-1-2", "clip-1-2"}));
  ASSERT_FALSE(touched.ok());
  EXPECT_EQ(touched.error().single_line(), kSourceChangedSinceProposal);

  // No cut was started by any of the calls above, and the exact listings below show that they left
  // no partial file in either folder.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::cut_render), 0u);
  EXPECT_EQ(testing::artifact_names(artifacts()),
            (std::set<std::string>{"plan.json", "taken-clip-3-4.mp4", "report-clips-report.json"}));
  EXPECT_EQ(testing::file_names(workspace_.path("clips")),
            (std::set<std::string>{"talk.mp4", "beside-clip-3-4.mp4", "dangling-clip-3-4.mp4"}));
}

TEST_F(RenderClipPlanTest, AFailedClipLeavesTheEarlierOnesAndWritesNoReport) {
  // The stand-in keeps only the first 0.3 s of every render: the short clip survives, the long one not.
  const auto plan = save_plan("plan.json", {planned_clip("clip-1-1", 0, 0.3), planned_clip("clip-2-3", 0.5, 1.9)});
  const auto standin =
      testing::write_ffmpeg_standin(workspace_.path("tools"), {.run = testing::StandinProbe::truncates});
  const auto context = testing::with_ffmpeg(engine_.context(), standin, AccelerationMode::software,
                                            AccelerationMode::software, testing::kUnwaitedProbeBound);
  const auto failed = render_in(context, args(plan, {"clip-1-1", "clip-2-3"}));
  ASSERT_FALSE(failed.ok());
  // The report is written only when every approved clip has succeeded, so its presence marks a
  // complete run.
  EXPECT_FALSE(fs::exists(artifacts() / "promo-clips-report.json"));
  EXPECT_TRUE(testing::artifact_names(artifacts()).contains("promo-clip-1-1.mp4"));
  EXPECT_FALSE(testing::artifact_names(artifacts()).contains("promo-clip-2-3.mp4"));
  // The first clip already has its copy although the second failed: clips are exported one by one,
  // and a failure does not undo those that are finished.
  EXPECT_EQ(testing::file_names(workspace_.path("clips")),
            (std::set<std::string>{"talk.mp4", "promo-clip-1-1.mp4"}));
}

}  // namespace
}  // namespace zuvo
