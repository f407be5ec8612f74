#include "video/audio_tagging/tag_sound_windows.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/child_processes.h"
#include "support/eventually.h"
#include "support/tagging_standin.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

using testing::TaggingSound;
using testing::tagging_sound;

// Samples per second at 16 kHz, so counts below can be written as seconds.
constexpr std::size_t kSecond = 16000;

// Joins generated sounds end to end without gaps, so the position of each sound in seconds follows
// directly from the counts before it.
std::vector<std::int16_t> joined_sounds(std::initializer_list<std::pair<TaggingSound, std::size_t>> parts) {
  std::vector<std::int16_t> samples;
  for (const auto& [kind, count] : parts) {
    const auto part = tagging_sound(kind, count);
    samples.insert(samples.end(), part.begin(), part.end());
  }
  return samples;
}

// Each test gets its own workspace and engine, so performance events and installed bundles do not
// carry over from one test to the next.
class TagSoundWindowsTest : public ::testing::Test {
 protected:
  // Installs into one fixed folder. Tests that need several bundles use separate folders, because
  // the record of runs is read per folder.
  std::filesystem::path install(const testing::TaggingStandin& behaviour = {}) {
    const auto dir = workspace_.path("tagging");
    testing::install_tagging_standin(dir, behaviour);
    return dir;
  }

  Result<SoundTagging> tag(const std::filesystem::path& dir, std::vector<std::int16_t> samples,
                           std::vector<SoundClass> tagged, TaggingChecks checks = {}) {
    const double duration = static_cast<double>(samples.size()) / kSecond;
    return engine_.run(tag_sound_windows(engine_.context(), std::move(samples), duration, std::move(tagged), dir, checks));
  }

  // Replaces only the expected digests; the window timeout keeps its default.
  static TaggingChecks standin_checks() { return {.expected = testing::tagging_standin_digests()}; }

  // Must be declared before the engine, which takes its root. Members are built in this order and
  // destroyed in reverse, so the folder outlives the engine.
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

// Eight seconds of sound give eight windows, one starting at each second and up to two seconds
// long. Even windows line up with one sound, while odd ones straddle two and are not checked for
// their scores.
TEST_F(TagSoundWindowsTest, ScoresEveryWindowAndSuggestsTheLoudOnes) {
  const auto dir = install();
  const auto samples = joined_sounds({{TaggingSound::tone, 2 * kSecond},
                                      {TaggingSound::quiet_pink, 2 * kSecond},
                                      {TaggingSound::loud_white, 2 * kSecond},
                                      {TaggingSound::loud_brown, 2 * kSecond}});
  const std::vector<SoundClass> tagged = {SoundClass::breath, SoundClass::cough, SoundClass::throat_clear};
  auto tagging = tag(dir, samples, tagged, standin_checks());
  ASSERT_TRUE(tagging.ok()) << tagging.error().single_line();
  ASSERT_EQ(tagging->windows.size(), 8u);

  // Windows 0, 2, 4 and 6 hold one sound each, in tagged-class order.
  const auto& windows = tagging->windows;
  // The first index is the window and the second is the position in the tagged classes: 0 breath,
  // 1 cough, 2 throat clearing.
  auto score = [&](std::size_t window, std::size_t target) { return windows[window].targets[target].second; };
  for (const auto& window : windows) {
    ASSERT_EQ(window.targets.size(), 3u);
    EXPECT_EQ(window.targets[0].first, SoundClass::breath);
    EXPECT_EQ(window.targets[2].first, SoundClass::throat_clear);
  }
  // The tone scores as speech, which is not a requested class, so even a score above 0.9 leads to
  // no suggestion.
  EXPECT_GT(windows[0].speech_score, 0.9);
  EXPECT_FALSE(windows[0].suggested);
  EXPECT_GT(score(2, 0), 0.9);
  EXPECT_GT(score(4, 1), 0.9);
  EXPECT_GT(score(6, 2), 0.5);
  for (const std::size_t i : {2, 4, 6}) {
    EXPECT_TRUE(windows[i].suggested) << i;
    EXPECT_LT(windows[i].speech_score, 0.1) << i;
  }
  // The last window starts at 7 s and has only one second left, so it ends at 8 and not at 9.
  EXPECT_EQ(windows[7].start_seconds, 7.0);
  EXPECT_EQ(windows[7].end_seconds, 8.0);

  // One suggestion per suggested window, in window order, with its times.
  std::vector<SoundSuggestion> expected;
  // Builds the expected list from the windows themselves. This holds whatever the straddling
  // windows score, and still fixes the order and the number of suggestions.
  for (const auto& window : windows) {
    if (window.suggested) expected.push_back(*sound_window_suggestion(window));
  }
  EXPECT_EQ(tagging->suggestions, expected);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(expected[0].evidence.starts_with("Local AudioSet targets [(Breath, 0.")) << expected[0].evidence;

  // The model record names the checked bundle and the canonical program's digest.
  const auto program = dir / "bin" / "sherpa-onnx-offline-audio-tagging";
  const Json model = tagging_model_to_json(tagging->model);
  // The runtime digest is computed here from the installed program file, while the other two are
  // the digests passed in as expected. Comparing the dumped text also covers how the numbers are
  // written.
  EXPECT_EQ(model.dump(), Json({{"backend", "cpu"},
                                {"labels_sha256", std::string(*testing::tagging_standin_digests().labels_sha256)},
                                {"model_sha256", std::string(*testing::tagging_standin_digests().model_sha256)},
                                {"runtime_sha256", *sha256_file(program)},
                                {"threshold", 0.25},
                                {"threshold_calibrated", false}})
                              .dump());

  // One run per window with exactly the program's command line, one measured event each,
  // and the scratch folder gone with its window file.
  const auto runs = testing::tagging_standin_runs(dir);
  ASSERT_EQ(runs.size(), 8u);
  const auto& args = runs[0];
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6),
            (std::vector<std::string>{"--print-args=false", "--provider=cpu", "--num-threads=1", "--top-k=527",
                                      "--zipformer-model=" + (dir / "model.int8.onnx").string(),
                                      "--labels=" + (dir / "class_labels_indices.csv").string()}));
  const std::filesystem::path window_file = args[6];
  EXPECT_EQ(window_file.filename(), "window.wav");
  // All runs have identical arguments, the window path included, so a single file is reused and
  // rewritten for each window.
  for (const auto& run : runs) EXPECT_EQ(run, args);
  EXPECT_FALSE(std::filesystem::exists(window_file.parent_path()));
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_tagging), 8u);
}

TEST_F(TagSoundWindowsTest, EventsOnStandardOutputAndShortLastWindows) {
  const auto dir = install({.events_on_stdout = true});
  // 16001 samples: the second window is one sample padded to a second, ending with the analysis.
  auto samples = tagging_sound(TaggingSound::loud_white, kSecond + 1);
  // Bypasses the helper because it would compute 16001 / 16000 = 1.0000625. The shorter 1.00005
  // shows that the second window ends with the analysis and not with its samples.
  auto tagging = engine_.run(tag_sound_windows(engine_.context(), samples, 1.00005, {SoundClass::cough}, dir,
                                               standin_checks()));
  ASSERT_TRUE(tagging.ok()) << tagging.error().single_line();
  ASSERT_EQ(tagging->windows.size(), 2u);
  EXPECT_EQ(tagging->windows[1].start_seconds, 1.0);
  EXPECT_EQ(tagging->windows[1].end_seconds, 1.00005);
  EXPECT_EQ(tagging->windows[0].targets.size(), 1u);
  EXPECT_TRUE(tagging->windows[0].suggested);
  // The padding is silence: nothing to suggest in the second window.
  EXPECT_FALSE(tagging->windows[1].suggested);
  // No samples, no windows: the bundle is still checked, nothing runs.
  auto empty = tag(dir, {}, {SoundClass::cough}, standin_checks());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->windows.empty());
  // The count still stands at the two runs of the first call, since the call without samples added
  // none.
  EXPECT_EQ(testing::tagging_standin_runs(dir).size(), 2u);
}

// Each case breaks the bundle in one way and expects an error before the first window. A changed
// file gives the identity message, whereas a missing file gives the system's own error.
TEST_F(TagSoundWindowsTest, ABundleOtherThanTheExpectedOneRunsNothing) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    bool pinned;
    std::string message;
  };
  const std::string identity =
      "audio model/labels identity mismatch; expected pinned Zipformer-small INT8 AudioSet bundle";
  // Appending leaves the rest of the file intact, so only a check of the content, such as a
  // digest, or of the size can notice it.
  auto append_byte = [](const std::filesystem::path& file) { std::ofstream(file, std::ios::app) << "x"; };
  const std::vector<Case> cases = {
      {"a model changed by one byte", [&](const auto& dir) { append_byte(dir / "model.int8.onnx"); }, false, identity},
      {"labels changed by one byte", [&](const auto& dir) { append_byte(dir / "class_labels_indices.csv"); }, false,
       identity},
      {"the pinned digests", [](const auto&) {}, true, identity},
      {"no model", [](const auto& dir) { std::filesystem::remove(dir / "model.int8.onnx"); }, false,
       "No such file or directory (os error 2)"},
      {"no program", [](const auto& dir) { std::filesystem::remove(dir / "bin" / "sherpa-onnx-offline-audio-tagging"); },
       false, "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    // The case's index, taken from its address within the vector, gives every case a fresh folder.
    // This needs the loop variable to be a reference; a copy would have an unrelated address.
    const auto dir = workspace_.path(std::string("bundle-") + std::to_string(&c - cases.data()));
    testing::install_tagging_standin(dir);
    // The change comes after the installation, which would otherwise put the intact files back.
    c.change(dir);
    const TaggingChecks checks = c.pinned ? TaggingChecks{} : standin_checks();
    auto tagging = tag(dir, tagging_sound(TaggingSound::tone, 3 * kSecond), {SoundClass::breath}, checks);
    ASSERT_FALSE(tagging.ok()) << c.name;
    EXPECT_EQ(tagging.error().single_line(), c.message) << c.name;
    EXPECT_TRUE(testing::tagging_standin_runs(dir).empty()) << c.name;
  }
  // The engine is shared by all the cases, so zero here covers every one of them: a refused bundle
  // records no tagging stage.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_tagging), 0u);
}

TEST_F(TagSoundWindowsTest, AStuckWindowIsKilledAtTheBound) {
  const auto dir = install({.fault = "sleep"});
  TaggingChecks checks = standin_checks();
  // Shortens the bound so the test ends soon. Three seconds of samples would make three windows,
  // so the single run counted below shows that the timeout stopped the rest.
  checks.window_timeout = std::chrono::seconds(1);
  auto tagging = tag(dir, tagging_sound(TaggingSound::tone, 3 * kSecond), {SoundClass::cough}, checks);
  ASSERT_FALSE(tagging.ok());
  EXPECT_EQ(tagging.error().single_line(), "audio model window timed out");
  EXPECT_EQ(tagging.error().kind(), ErrorKind::timed_out);
  // The first window's child is killed and reaped; no later window ran.
  EXPECT_TRUE(testing::eventually([] { return testing::child_processes().empty(); }));
  EXPECT_EQ(testing::tagging_standin_runs(dir).size(), 1u);
  const auto events = engine_.context().performance->snapshot().events;
  // The timed-out window still leaves a performance event, marked as failed, so time spent on a
  // stuck run is not lost from the record.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stage, PerformanceStage::audio_tagging);
  EXPECT_EQ(events[0].status, StageStatus::failed);
}

// A run can fail by its exit or by output that cannot be used: too few classes, a repeated or
// out-of-range index, a score that is not a number or is above one, or a negative index. Each of
// these ends the whole step with an error.
TEST_F(TagSoundWindowsTest, FailedRunsAndBadOutputEndTheStep) {
  struct Case {
    testing::TaggingStandin behaviour;
    std::string message;
  };
  // For a failed exit, the expected message holds eight lines of the program's error output, 3 to
  // 10, joined with " | " so that it stays on one line.
  const std::vector<Case> cases = {
      {{.fault = "exit"},
       "audio model failed: stand-in failure line 3 | stand-in failure line 4 | stand-in failure line 5 | stand-in "
       "failure line 6 | stand-in failure line 7 | stand-in failure line 8 | stand-in failure line 9 | stand-in "
       "failure line 10"},
      {{.fault = "short"}, "incomplete audio model output; expected all 527 classes"},
      {{.fault = "duplicate", .events_on_stdout = true}, "invalid or duplicate audio class score"},
      {{.fault = "index527"}, "invalid or duplicate audio class score"},
      {{.fault = "nan"}, "invalid or duplicate audio class score"},
      {{.fault = "above_one"}, "invalid or duplicate audio class score"},
      {{.fault = "minus_index"}, "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    // A folder named after the fault keeps the run lists apart, so the count of one below belongs
    // to this case only.
    const auto dir = workspace_.path("tagging-" + c.behaviour.fault);
    testing::install_tagging_standin(dir, c.behaviour);
    auto tagging = tag(dir, tagging_sound(TaggingSound::tone, 3 * kSecond), {SoundClass::cough}, standin_checks());
    ASSERT_FALSE(tagging.ok()) << c.behaviour.fault;
    EXPECT_EQ(tagging.error().single_line(), c.message) << c.behaviour.fault;
    // Windows already done are dropped with the error; the first failure stops the rest.
    EXPECT_EQ(testing::tagging_standin_runs(dir).size(), 1u) << c.behaviour.fault;
  }
  // Tolerated oddities: a "+5" index and "))" tails.
  for (const std::string fault : {"plus_index", "double_paren"}) {
    const auto dir = workspace_.path("tagging-" + fault);
    testing::install_tagging_standin(dir, {.fault = fault});
    auto tagging = tag(dir, tagging_sound(TaggingSound::loud_white, kSecond), {SoundClass::cough}, standin_checks());
    ASSERT_TRUE(tagging.ok()) << fault << ": " << tagging.error().single_line();
    EXPECT_TRUE(tagging->windows.at(0).suggested) << fault;
  }
}

// A line is printed for the first window and then for each tenth one after it, counted from one:
// 1, 11 and 21. With 21 windows the last one falls exactly on that step.
TEST_F(TagSoundWindowsTest, ProgressLinesForEveryTenthWindow) {
  const auto dir = install();
  ::testing::internal::CaptureStderr();
  auto tagging = tag(dir, std::vector<std::int16_t>(21 * kSecond), {SoundClass::breath}, standin_checks());
  // Ends the capture before any assertion. A failing ASSERT returns from the test at once and
  // would otherwise leave the error stream captured.
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(tagging.ok()) << tagging.error().single_line();
  EXPECT_EQ(tagging->windows.size(), 21u);
  EXPECT_EQ(lines,
            "Zuvo local sound model: window 1/21 (CPU)\n"
            "Zuvo local sound model: window 11/21 (CPU)\n"
            "Zuvo local sound model: window 21/21 (CPU)\n");
}

}  // namespace
}  // namespace zuvo
