// Frame extraction and contact sheets on real media made with FFmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/artifact_listing.h"
#include "support/child_processes.h"
#include "support/composition_fixtures.h"
#include "support/engine_session.h"
#include "support/ffmpeg_standin.h"
#include "support/file_size_limit.h"
#include "support/media_fixtures.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tool_call.h"
#include "video/frames/contact_sheet_geometry.h"
#include "video/frames/frame_extraction.h"
#include "video/media/media_probe.h"
#include "video/tools/video_extract_frames.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Scratch folders go to TMPDIR; each test gets its own, so what is left in it is ours.
class ScopedTempDirectory {
 public:
  explicit ScopedTempDirectory(const fs::path& folder) {
    if (const char* previous = std::getenv("TMPDIR")) previous_ = previous;
    fs::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTempDirectory() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> previous_;
};

class FrameExtractionTest : public ::testing::Test {
 protected:
  Result<FrameExtraction> extract(const std::string& input, std::vector<double> times, const std::string& prefix,
                                  bool sheet) {
    return engine_.run(extract_frames(engine_.context(), input, std::move(times), prefix, sheet));
  }
  fs::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
  RgbaImage picture(const fs::path& file) { return testing::decoded_still(file, scratch_.path("pictures")); }
  // Scratch folders (".tmp" and six characters) left in this test's TMPDIR.
  std::size_t scratch_folders() const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(scratch_.path("tmp"))) {
      count += entry.path().filename().string().starts_with(".tmp");
    }
    return count;
  }
  double duration_of(const std::string& input) {
    return engine_.run(probe_media(engine_.context(), input)).value().duration_seconds;
  }

  testing::TempWorkspace scratch_;
  ScopedTempDirectory temp_directory_{scratch_.path("tmp")};
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(FrameExtractionTest, FramesAtZeroAndNearTheLastFrame) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  // 25 fps: the last frame starts at 1.96 s.
  const auto frames = extract("media/in.mp4", {0, 1.96}, "clip", false);
  ASSERT_TRUE(frames.ok()) << frames.error().single_line();
  EXPECT_EQ(frames->input_path, "media/in.mp4");
  EXPECT_EQ(frames->artifact_paths,
            (std::vector<std::string>{".marlet/artifacts/clip-01.jpg", ".marlet/artifacts/clip-02.jpg"}));
  EXPECT_FALSE(frames->contact_sheet_path.has_value());
  ASSERT_EQ(frames->acceleration.size(), 2u);
  for (const auto& report : frames->acceleration) {
    ASSERT_EQ(report.inputs.size(), 1u);
    EXPECT_EQ(report.inputs[0].input_path, "media/in.mp4");
    EXPECT_EQ(report.inputs[0].backend, AccelerationBackend::cpu);
    EXPECT_FALSE(report.hardware_decode_observed);
  }
  for (const char* name : {"clip-01.jpg", "clip-02.jpg"}) {
    const RgbaImage image = picture(artifact(name));
    EXPECT_EQ(image.width(), 320u);
    EXPECT_EQ(image.height(), 240u);
  }
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::frame_extraction), 2u);
}

TEST_F(FrameExtractionTest, ATimeInsideTheLastFrameGivesTheLastFrame) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  const double duration = duration_of("media/in.mp4");
  // 25 fps: the last frame starts at 1.96 s. Seeking to a later time passes every frame.
  const double late = duration - 0.001;
  ASSERT_GT(late, 1.97);
  const auto frames = extract("media/in.mp4", {0.5, 1.95, late}, "late", true);
  ASSERT_TRUE(frames.ok()) << frames.error().single_line();
  EXPECT_EQ(frames->artifact_paths.size(), 3u);
  EXPECT_EQ(frames->contact_sheet_path, ".marlet/artifacts/late-sheet.png");
  // 1.95 s gives the frame that starts at 1.96 s: the last one, also shown at the late time.
  EXPECT_EQ(testing::read_file(artifact("late-03.jpg")), testing::read_file(artifact("late-02.jpg")));
  EXPECT_NE(testing::read_file(artifact("late-01.jpg")), testing::read_file(artifact("late-02.jpg")));
  EXPECT_EQ(scratch_folders(), 0u);
}

TEST_F(FrameExtractionTest, ATimeLongAfterThePictureEndsFailsAndKeepsOnlyTheFramesBefore) {
  // Half a second of picture in two seconds of sound: the container lasts two seconds.
  const auto early_end = testing::cached_fixture(
      {"picture_ends_early.mp4",
       {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=0.5", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
        "yuv420p", "-c:a", "aac"}});
  testing::copy_fixture_file(early_end, workspace_.path("media"), "in.mp4");
  ASSERT_GT(duration_of("media/in.mp4"), 1.8);
  const auto frames = extract("media/in.mp4", {0.2, 1.8}, "late", true);
  ASSERT_FALSE(frames.ok());
  EXPECT_EQ(frames.error().single_line(),
            "frame extraction failed at 1.8 seconds: FFmpeg wrote no image; the time may lie after the last video "
            "frame");
  // The first frame stays; the second's empty file, the sheet's tiles and their folder are gone.
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{"late-01.jpg"});
  EXPECT_EQ(scratch_folders(), 0u);
}

// On a full volume FFmpeg says why in one error line among a dozen of its debug log's
// closing lines: the tool's message names it first, without the log's level tags.
TEST_F(FrameExtractionTest, AFailedWriteIsToldInFfmpegsOwnWords) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  testing::ToolAnswer answer;
  {
    // A frame's picture is several KiB: its write fails part-way.
    const testing::FileSizeLimit limit(1024);
    answer = testing::call_tool(
        engine_, video_extract_frames_tool(),
        Json::parse(R"({"input_path":"media/in.mp4","timestamps_seconds":[0.5],"output_prefix":"full"})"));
  }
  ASSERT_TRUE(answer.is_error) << answer.text;
  const std::string& message = answer.text;
  const std::string opening = "frame extraction failed at 0.5 seconds: ";
  EXPECT_NE(message.find(opening + "av_interleaved_write_frame(): File too large | "), std::string::npos)
      << message;
  for (const std::string_view tag : {"[error]", "[info]", "[verbose]", "[debug]"}) {
    EXPECT_EQ(message.find(tag), std::string::npos) << message;
  }
  const std::string excerpt = message.substr(message.find(opening) + opening.size());
  std::size_t lines = 1;
  for (auto at = excerpt.find(" | "); at != std::string::npos; at = excerpt.find(" | ", at + 1)) ++lines;
  EXPECT_EQ(lines, 8u) << "the reason and the log's last seven lines: " << message;
  EXPECT_NE(excerpt.find(" | Conversion failed!"), std::string::npos) << message;
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{});
}

TEST_F(FrameExtractionTest, CountLimitsWithAndWithoutASheet) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  const auto times = [](std::size_t count) {
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(0.05 * static_cast<double>(i));
    return out;
  };
  // Refused before anything is probed or written.
  EXPECT_EQ(extract("media/in.mp4", times(13), "a", false).error().single_line(),
            "timestamps_seconds must contain between 1 and 12 values");
  EXPECT_EQ(extract("media/in.mp4", times(37), "a", true).error().single_line(),
            "timestamps_seconds must contain between 1 and 36 values");
  EXPECT_EQ(extract("media/in.mp4", {}, "a", false).error().single_line(),
            "timestamps_seconds must contain between 1 and 12 values");
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::inspect), 0u);
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).empty());

  const auto twelve = extract("media/in.mp4", times(12), "twelve", false);
  ASSERT_TRUE(twelve.ok()) << twelve.error().single_line();
  EXPECT_EQ(twelve->artifact_paths.back(), ".marlet/artifacts/twelve-12.jpg");

  const auto thirty_six = extract("media/in.mp4", times(36), "many", true);
  ASSERT_TRUE(thirty_six.ok()) << thirty_six.error().single_line();
  EXPECT_EQ(thirty_six->artifact_paths.size(), 36u);
  EXPECT_EQ(thirty_six->artifact_paths.back(), ".marlet/artifacts/many-36.jpg");
  EXPECT_EQ(thirty_six->contact_sheet_path, ".marlet/artifacts/many-sheet.png");
  // 320x240 frames: tiles of 480x360, six columns and six rows.
  const RgbaImage sheet = picture(artifact("many-sheet.png"));
  EXPECT_EQ(sheet.width(), 6 * 486 + 6u);
  EXPECT_EQ(sheet.height(), 6 * (360 + 34) + 6u);
  // The tiles lived in a scratch folder that went with the call.
  EXPECT_EQ(scratch_folders(), 0u);
}

TEST_F(FrameExtractionTest, SevenFullHdFramesMakeTheDocumentedSheet) {
  testing::copy_composition_fixture(testing::CompositionMedia::full_hd_video, workspace_.path("media"), "hd.mp4");
  const auto frames = extract("media/hd.mp4", {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, "hd", true);
  ASSERT_TRUE(frames.ok()) << frames.error().single_line();
  EXPECT_EQ(frames->contact_sheet_path, ".marlet/artifacts/hd-sheet.png");
  const RgbaImage sheet = picture(artifact("hd-sheet.png"));
  ASSERT_EQ(sheet.width(), 2922u);
  ASSERT_EQ(sheet.height(), 614u);
  const auto geometry = contact_sheet_geometry(7, 480, 270);
  for (std::uint32_t k = 0; k < 7; ++k) {
    const auto cell = geometry.cell_origin(k);
    const auto x = static_cast<std::uint32_t>(cell.x);
    const auto y = static_cast<std::uint32_t>(cell.y);
    // The band is black at its right end (the label sits at its left), the gutters are the background.
    EXPECT_LT(sheet.pixel(x + 475, y + 20).r, 12) << k;
    EXPECT_NEAR(sheet.pixel(x - 3, y + 100).r, 0x18, 3) << k;
  }
  // The row under the tiles' second row of cells, and the sixth column's right gutter, are background.
  EXPECT_NEAR(sheet.pixel(1000, 611).g, 0x18, 3);
  EXPECT_NEAR(sheet.pixel(2919, 100).b, 0x18, 3);
  // The seventh cell is followed by background where an eighth tile would be.
  EXPECT_NEAR(sheet.pixel(6 + 486 + 200, 304 + 34 + 100).r, 0x18, 3);
  const RgbaImage full = picture(artifact("hd-07.jpg"));
  EXPECT_EQ(full.width(), 1920u);
  EXPECT_EQ(full.height(), 1080u);
}

TEST_F(FrameExtractionTest, ARotatedSourceGivesFramesAsDisplayed) {
  testing::copy_media_fixture(testing::Media::rotated_video, workspace_.path("media"), "phone.mp4");
  const auto frames = extract("media/phone.mp4", {1.0}, "phone", true);
  ASSERT_TRUE(frames.ok()) << frames.error().single_line();
  const RgbaImage frame = picture(artifact("phone-01.jpg"));
  EXPECT_EQ(frame.width(), 240u);
  EXPECT_EQ(frame.height(), 320u);
  // A portrait tile: 360x480, so a one-frame sheet of 372x520.
  const RgbaImage sheet = picture(artifact("phone-sheet.png"));
  EXPECT_EQ(sheet.width(), 372u);
  EXPECT_EQ(sheet.height(), 520u);
}

TEST_F(FrameExtractionTest, RefusalsAndTakenNames) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  const double duration = duration_of("media/in.mp4");
  EXPECT_EQ(extract("media/in.mp4", {duration}, "p", false).error().single_line(),
            "timestamp " + timestamp_text(duration) + " is outside video duration 0.." + timestamp_text(duration));
  EXPECT_EQ(extract("media/in.mp4", {0}, "bad prefix", false).error().single_line(),
            "output_prefix must use only letters, numbers, dash, or underscore");
  workspace_.write("media/audio.mp4", testing::read_file(testing::media_fixture(testing::Media::audio_only)));
  EXPECT_EQ(extract("media/audio.mp4", {0}, "p", false).error().single_line(), "input has no video stream");
  EXPECT_TRUE(testing::artifact_names(engine_.context().artifacts_dir).empty());

  ASSERT_TRUE(extract("media/in.mp4", {0.5}, "same", false).ok());
  const auto first_bytes = testing::read_file(artifact("same-01.jpg"));
  const auto again = extract("media/in.mp4", {1.0, 1.5}, "same", false);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().single_line(), "artifact already exists; choose a new output_name: same-01.jpg");
  EXPECT_EQ(testing::read_file(artifact("same-01.jpg")), first_bytes);
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), std::set<std::string>{"same-01.jpg"});
}

// Two calls with one prefix sent together to the built engine: whichever holds the first
// name writes every frame, the other is refused at that name, and nothing of it is left.
// Each round may overlap or not; the outcome must be the same either way.
TEST(FrameExtractionRaceTest, OfTwoCallsWithOnePrefixExactlyOneWritesItsFrames) {
  testing::TempWorkspace workspace;
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace.path("media"), "in.mp4");
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();
  const Json times = {0.2, 0.8, 1.4};
  std::set<std::string> expected;
  for (const std::string prefix : {"racea", "raceb", "racec"}) {
    const Json arguments = {{"input_path", "media/in.mp4"}, {"timestamps_seconds", times}, {"output_prefix", prefix}};
    engine.send(testing::EngineSession::tool_call(prefix + "-1", "video_extract_frames", arguments));
    engine.send(testing::EngineSession::tool_call(prefix + "-2", "video_extract_frames", arguments));
    std::vector<std::string> refusals;
    std::size_t written = 0;
    for (int answers = 0; answers < 2; ++answers) {
      const Json answer = engine.receive_json();
      ASSERT_TRUE(answer.contains("result")) << prefix << ": " << answer.dump();
      if (answer["result"]["isError"].get<bool>()) {
        refusals.push_back(answer["result"]["content"][0]["text"]);
      } else {
        ++written;
      }
    }
    EXPECT_EQ(written, 1u) << prefix;
    ASSERT_EQ(refusals.size(), 1u) << prefix;
    EXPECT_TRUE(refusals[0].starts_with("artifact already exists; choose a new output_name: " + prefix + "-01.jpg"))
        << refusals[0];
    for (int n = 1; n <= 3; ++n) expected.insert(prefix + "-0" + std::to_string(n) + ".jpg");
  }
  EXPECT_EQ(testing::artifact_names(workspace.path(".marlet/artifacts")), expected);
}

TEST(FrameExtractionPathsTest, APercentInTheWorkspaceNameIsTakenLiterally) {
  testing::TempWorkspace holder;
  for (const std::string folder : {"Project 100%", "Take %d"}) {
    const fs::path root = holder.path(folder);
    testing::copy_media_fixture(testing::Media::video_with_audio, root / "media", "in.mp4");
    testing::TestEngine engine(fs::canonical(root));
    const auto frames = engine.run(extract_frames(engine.context(), "media/in.mp4", {0.5}, "p", true));
    ASSERT_TRUE(frames.ok()) << frames.error().single_line();
    EXPECT_EQ(frames->artifact_paths, std::vector<std::string>{".marlet/artifacts/p-01.jpg"});
    EXPECT_GT(fs::file_size(root / ".marlet/artifacts/p-01.jpg"), 0u) << folder;
    EXPECT_GT(fs::file_size(root / ".marlet/artifacts/p-sheet.png"), 0u) << folder;
  }
  // Nothing went where an expanded pattern would have put it.
  EXPECT_FALSE(fs::exists(holder.path("Take 1")));
}

TEST_F(FrameExtractionTest, VerifiedHardwareDecodingReachesEveryRunAndReport) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  const auto ffmpeg = testing::write_ffmpeg_standin(scratch_.path("standin"), {});
  const auto context = testing::with_ffmpeg(engine_.context(), ffmpeg, AccelerationMode::hardware,
                                            AccelerationMode::software, kHardwareProbeTimeout);
  const auto frames = engine_.run(extract_frames(context, "media/in.mp4", {0, 1}, "hw", false));
  ASSERT_TRUE(frames.ok()) << frames.error().single_line();
  // One decode probe for the input, then one run per frame.
  EXPECT_EQ(testing::standin_calls(scratch_.path("standin"), "decode_probe"), 1u);
  EXPECT_EQ(testing::standin_calls(scratch_.path("standin"), "run"), 2u);
  for (const auto& report : frames->acceleration) {
    EXPECT_EQ(report.inputs[0].backend, AccelerationBackend::videotoolbox);
    EXPECT_TRUE(report.hardware_decode_observed);
  }

  // In "hardware" mode a failed probe ends the call before any frame.
  const auto failing = testing::write_ffmpeg_standin(scratch_.path("failing"), {.decode_probe = testing::StandinProbe::fails});
  const auto strict = testing::with_ffmpeg(engine_.context(), failing, AccelerationMode::hardware,
                                           AccelerationMode::software, kHardwareProbeTimeout);
  const auto refused = engine_.run(extract_frames(strict, "media/in.mp4", {0}, "none", false));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().single_line().starts_with("hardware decoding required: ")) << refused.error().single_line();
  EXPECT_EQ(testing::standin_calls(scratch_.path("failing"), "run"), 0u);

  // The probe runs beside the input probe, but a time check that comes first in the call's
  // order still wins over its failure.
  const auto late = engine_.run(extract_frames(strict, "media/in.mp4", {999}, "late", false));
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(late.error().single_line().starts_with("timestamp 999 is outside video duration"))
      << late.error().single_line();
  EXPECT_EQ(testing::standin_calls(scratch_.path("failing"), "decode_probe"), 2u);
}

// The frames run side by side, yet the first failure in request order wins and leaves only
// the frames before it. A stand-in FFmpeg decides by the time it is asked for: the real one,
// a failure (after waiting for the step that must have begun first), or a hang. What still
// runs when the call fails is killed and reaped, and no partial file stays.
TEST_F(FrameExtractionTest, TheFirstFailureInRequestOrderWinsWhileFramesRunSideBySide) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  const fs::path tools = scratch_.path("tools");
  const std::string pids = (tools / "hanging.pids").string();
  const std::string failed = (tools / "failed").string();
  const std::string wait_for = "i=0; while [ ! -s %s ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; ";
  const auto waiting_for = [&](const std::string& file) {
    std::string text = wait_for;
    text.replace(text.find("%s"), 2, file);
    return text;
  };
  const struct {
    std::string what;
    std::vector<double> times;
    std::string arms;
    std::string message;
    std::set<std::string> kept;
    // Written by the later frame's run, which the failing one waits for: proof they overlapped.
    std::string overlap_mark;
  } cases[] = {
      {"a failure while a later frame hangs",
       {0.5, 1.0, 1.5},
       "1.000000) " + waiting_for(pids) + "echo 'stand-in: no frame at one' >&2; exit 1 ;;\n"
       "1.500000) echo $$ >> " + pids + "; exec sleep 120 ;;",
       "frame extraction failed at 1 seconds: stand-in: no frame at one",
       {"p-01.jpg"},
       pids},
      {"an earlier failure that comes last",
       {1.0, 1.5},
       "1.000000) " + waiting_for(failed) + "echo 'stand-in: no frame at one' >&2; exit 1 ;;\n"
       "1.500000) echo yes > " + failed + "; echo 'stand-in: no frame at one and a half' >&2; exit 1 ;;",
       "frame extraction failed at 1 seconds: stand-in: no frame at one",
       {},
       failed},
  };
  // The stopped frame's measured run stays "running" in the report for good, as any abandoned
  // run does; a live sampler would keep rewriting the report through a temporary file beside
  // the frames, so this engine's sampler stays dormant.
  EngineContextOptions options;
  options.report.sampler_timing = SamplerTiming{std::chrono::hours(24), std::chrono::hours(24)};
  testing::TestEngine engine{workspace_.root(), std::move(options)};
  for (const auto& c : cases) {
    fs::remove_all(tools);
    const auto ffmpeg = testing::write_stub_program(
        tools / "ffmpeg", "ss=; previous=\nfor arg do\n  if [ \"$previous\" = -ss ]; then ss=$arg; fi\n  previous=$arg\ndone\n"
                          "case $ss in\n" + c.arms + "\nesac\nexec ffmpeg \"$@\"");
    const auto context = testing::with_ffmpeg(engine.context(), ffmpeg, AccelerationMode::software,
                                              AccelerationMode::software, kHardwareProbeTimeout);
    const auto frames = engine.run(extract_frames(context, "media/in.mp4", c.times, "p", false));
    ASSERT_FALSE(frames.ok()) << c.what;
    EXPECT_EQ(frames.error().single_line(), c.message) << c.what;
    EXPECT_TRUE(fs::exists(c.overlap_mark) && fs::file_size(c.overlap_mark) > 0) << c.what;
    EXPECT_EQ(testing::artifact_names(engine.context().artifacts_dir), c.kept) << c.what;
    EXPECT_TRUE(testing::child_processes().empty()) << c.what;
    for (const auto& name : c.kept) fs::remove(artifact(name));
  }
}

TEST_F(FrameExtractionTest, TheToolAnswersWithItsKeysInOrder) {
  testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "in.mp4");
  const auto tool = video_extract_frames_tool();
  const auto with_sheet = testing::call_tool(
      engine_, tool,
      Json::parse(R"({"input_path":"media/in.mp4","timestamps_seconds":[0.5,1],"output_prefix":"t","contact_sheet":true})"));
  ASSERT_FALSE(with_sheet.is_error) << with_sheet.text;
  const auto result = OrderedJson::parse(with_sheet.text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"acceleration", "input_path", "artifact_paths", "contact_sheet_path"}));
  const auto& report = result["acceleration"][0];
  EXPECT_FALSE(report.contains("encoder"));
  EXPECT_EQ(report["video_filters"], "cpu");

  const auto without_sheet = testing::call_tool(
      engine_, tool, Json::parse(R"({"input_path":"media/in.mp4","timestamps_seconds":[1],"output_prefix":"u"})"));
  ASSERT_FALSE(without_sheet.is_error) << without_sheet.text;
  EXPECT_FALSE(Json::parse(without_sheet.text).contains("contact_sheet_path"));
}

}  // namespace
}  // namespace zuvo
