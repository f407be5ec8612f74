#include "video/engine/engine_context.h"

#include <gtest/gtest.h>

#include "support/child_processes.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "video/performance/performance_report.h"

namespace zuvo {
namespace {

using testing::TempWorkspace;
using testing::write_stub_program;

// Holds both outcomes of one build. The context may be an error, so tests assert ok() before they
// dereference it.
struct Built {
  Result<EngineContext> context;
  std::string stderr_text;
};

class EngineContextTest : public ::testing::Test {
 protected:
  // Only the root is made here. Its .marlet folder is left to the build, so finding none after a
  // failure shows that the build stopped before creating it.
  EngineContextTest() { std::filesystem::create_directories(workspace_.path("root")); }

  // Where the engine "lives": tools placed in this folder make a bundle.
  std::filesystem::path engine_folder() const { return workspace_.path("engine"); }
  std::filesystem::path root() const { return workspace_.path("root"); }

  // Runs one whole build. It works on a copy of options_, so what a test sets there holds for its
  // later builds too. The fixture writes no file named kadrel; the folder around that path is what
  // decides which tools are found.
  Built build(const std::filesystem::path& root, std::optional<std::filesystem::path> whisper_model = {}) {
    std::filesystem::create_directories(engine_folder());
    EngineContextOptions options = options_;
    options.executable = engine_folder() / "kadrel";
    ::testing::internal::CaptureStderr();
    // block_on returns once the build has ended, so the capture read on the next line holds what
    // was printed up to then, whether the build succeeded or failed.
    auto context = runtime_.block_on(build_engine_context(root, std::move(whisper_model), std::move(options)));
    return {std::move(context), ::testing::internal::GetCapturedStderr()};
  }

  // Bundled stand-ins that log their start, so what ran shows.
  void bundle_stubs(const std::string& ffprobe_body = "exit 0", const std::string& ffmpeg_body = "exit 0") {
    // The redirection appends, so programs running side by side add lines instead of replacing
    // each other's. The log also outlives a build, until a test removes it.
    const std::string log = " >> " + workspace_.path("started").string();
    write_stub_program(engine_folder() / "ffprobe", "echo ffprobe" + log + "\n" + ffprobe_body);
    write_stub_program(engine_folder() / "ffmpeg", "echo ffmpeg" + log + "\n" + ffmpeg_body);
    // This one takes no body because no test expects it to run; it is there because a bundle
    // lacking one of its programs is refused.
    write_stub_program(engine_folder() / "whisper-cli", "echo whisper-cli" + log + "\nexit 0");
  }
  // With no log file nothing has started, which reads as an empty string rather than an error.
  std::string started() const {
    return std::filesystem::exists(workspace_.path("started")) ? testing::read_file(workspace_.path("started")) : "";
  }
  // Counts whole lines equal to the name. In "ffprobe\nffmpeg\n" a search for ffmpeg hits at 8,
  // where the character before is a line break, so the count is 1; a name that merely ends in
  // "ffmpeg" would not count.
  std::size_t starts_of(const std::string& program) const {
    const std::string log = started();
    std::size_t count = 0;
    for (auto at = log.find(program + "\n"); at != std::string::npos; at = log.find(program + "\n", at + 1)) {
      // The bool adds 0 or 1. Testing for position 0 first keeps log[at - 1] from reading before
      // the start of the string.
      count += at == 0 || log[at - 1] == '\n';
    }
    return count;
  }

  // Declared first and so destroyed last: the folders are still there while the runtime shuts
  // down.
  TempWorkspace workspace_;
  EngineContextOptions options_;
  Runtime runtime_{2};
};

TEST_F(EngineContextTest, DevelopmentBuildGetsACompleteContext) {
  // The root is given through a link: the context holds its canonical form.
  std::filesystem::create_directory_symlink(root(), workspace_.path("root-link"));
  // The model path is relative and names nothing the test creates. The build must still succeed
  // and hand the path back unchanged.
  auto built = build(workspace_.path("root-link"), std::filesystem::path("models/not-checked.bin"));
  ASSERT_TRUE(built.context.ok()) << built.context.error().single_line();
  const EngineContext& context = *built.context;

  EXPECT_EQ(built.stderr_text, "Zuvo tools: DevelopmentPath\n");
  EXPECT_EQ(context.tools.source, ToolSource::development_path);
  EXPECT_EQ(context.tools.ffprobe, "ffprobe");
  EXPECT_EQ(context.workspace_root, root());
  EXPECT_EQ(context.artifacts_dir, root() / ".marlet" / "artifacts");
  EXPECT_TRUE(std::filesystem::is_directory(context.artifacts_dir));
  EXPECT_EQ(context.whisper_model, std::filesystem::path("models/not-checked.bin"));
  EXPECT_FALSE(context.audio_tagging_dir.has_value());
  EXPECT_EQ(context.decoder, AccelerationMode::automatic);
  EXPECT_EQ(context.transcription, AccelerationMode::automatic);

  EXPECT_EQ(context.encoder_selector.mode(), AccelerationMode::automatic);
  EXPECT_EQ(context.encoder_selector.ffmpeg(), "ffmpeg");
  // Building the context leaves the encoder undecided; peek() only looks and has nothing to show
  // yet.
  EXPECT_FALSE(context.encoder_selector.choice()->peek().has_value());
  ASSERT_NE(context.speech_audio_cache, nullptr);
  EXPECT_TRUE(context.speech_audio_cache->entries.empty());

  ASSERT_NE(context.performance, nullptr);
  const auto report = context.performance->path();
  EXPECT_EQ(report.parent_path(), context.artifacts_dir);
  // rfind limited to position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(report.filename().string().rfind("zuvo-performance-", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(report));
  EXPECT_EQ(context.performance->snapshot().tool_source, ToolSource::development_path);
}

TEST_F(EngineContextTest, BundledProgramsAreCheckedAndWhisperNever) {
  bundle_stubs();
  auto built = build(root());
  ASSERT_TRUE(built.context.ok()) << built.context.error().single_line();
  EXPECT_EQ(built.stderr_text, "Zuvo tools: Bundled\n");
  EXPECT_EQ(built.context->tools.ffmpeg, engine_folder() / "ffmpeg");
  EXPECT_EQ(built.context->encoder_selector.ffmpeg(), engine_folder() / "ffmpeg");
  EXPECT_EQ(starts_of("ffprobe"), 1u) << started();
  EXPECT_EQ(starts_of("ffmpeg"), 1u) << started();
  // whisper-cli must be present for the bundle to be complete, yet start-up does not run it.
  EXPECT_EQ(starts_of("whisper-cli"), 0u) << started();
}

// FFmpeg starts once: its check's run also gives the report its version, and a check
// that passed without a version word leaves the version null.
TEST_F(EngineContextTest, FfmpegsOneStartGivesTheReportItsVersion) {
  const struct {
    std::string ffmpeg_body;
    std::optional<std::string> version;
  } cases[] = {
      {"echo 'ffmpeg version 9.9-standin Copyright (c) the authors'; exit 0", "9.9-standin"},
      {"echo 'ffmpeg'; exit 0", std::nullopt},
  };
  for (const auto& c : cases) {
    // The log is appended to, so without this the second case would count two starts of each
    // program.
    std::filesystem::remove(workspace_.path("started"));
    bundle_stubs("echo 'ffprobe version 1.0'; exit 0", c.ffmpeg_body);
    auto built = build(root());
    ASSERT_TRUE(built.context.ok()) << built.context.error().single_line();
    EXPECT_EQ(built.context->performance->snapshot().ffmpeg_version, c.version) << c.ffmpeg_body;
    EXPECT_EQ(starts_of("ffmpeg"), 1u) << started();
    EXPECT_EQ(starts_of("ffprobe"), 1u) << started();
  }
}

TEST_F(EngineContextTest, FailingFfprobeEndsStartUpBeforeTheWorkspace) {
  bundle_stubs("exit 1");
  auto built = build(root());
  ASSERT_FALSE(built.context.ok());
  EXPECT_EQ(built.context.error().single_line(),
            "required tool " + (engine_folder() / "ffprobe").string() +
                " failed its startup check (exit status: 1); check executable and runtime dependencies");
  // The tool source is printed although the check then fails, so stderr tells which set of tools
  // was being tried.
  EXPECT_EQ(built.stderr_text, "Zuvo tools: Bundled\n");
  EXPECT_EQ(starts_of("ffprobe"), 1u) << started();
  EXPECT_TRUE(testing::child_processes().empty()) << "FFmpeg's runs, started beside it, are ended";
  EXPECT_FALSE(std::filesystem::exists(root() / ".marlet"));
}

TEST_F(EngineContextTest, MissingRootFailsAfterBothChecks) {
  bundle_stubs();
  // The second path is empty, so its expected message ends right after the colon and space. Both
  // paths give the same system error as cause.
  for (const std::filesystem::path& missing : {workspace_.path("no-such-root"), std::filesystem::path()}) {
    std::filesystem::remove(workspace_.path("started"));
    auto built = build(missing);
    ASSERT_FALSE(built.context.ok()) << missing;
    EXPECT_EQ(built.context.error().chain(),
              (std::vector<std::string>{"workspace root does not exist: " + missing.string(),
                                        "No such file or directory (os error 2)"}));
    EXPECT_EQ(starts_of("ffprobe"), 1u) << started();
    EXPECT_GE(starts_of("ffmpeg"), 1u) << started();
    EXPECT_TRUE(testing::child_processes().empty());
  }
}

// Both checks and the report's facts (FFmpeg's version from its check's run, two sysctl runs,
// the executable's hash) start together, yet failures are reported in start-up's order. Each stand-in waits
// for the step that must have begun before it decides, so what overlaps is fixed, not timed;
// whatever still runs when start-up fails is killed and reaped before it returns.
TEST_F(EngineContextTest, FailuresKeepStartUpsOrderWhileEverythingStartsAtOnce) {
  const std::string marker = workspace_.path("ffmpeg-ended").string();
  const std::string pids = workspace_.path("pids").string();
  // Waits (at most 30 s) until `pids` holds `count` lines: so many runs of a hanging program began.
  const auto hanging_runs = [&](int count) {
    // A missing file counts as 0 lines. The limit is 3000 rounds of 0.01 s, so a run that never
    // begins makes the test fail instead of hanging it.
    return "i=0; while [ \"$(cat " + pids + " 2>/dev/null | wc -l)\" -lt " + std::to_string(count) +
           " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done";
  };
  const std::string after_ffmpeg = "i=0; while [ ! -e " + marker + " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done";
  // exec puts sleep in the shell's own process, so the recorded pid is the sleeper's and killing
  // it leaves nothing behind. A sleep run as the shell's child could outlive it.
  const std::string hang = "echo $$ >> " + pids + "; exec sleep 120";
  const std::string ffprobe = (engine_folder() / "ffprobe").string();
  const std::string ffmpeg = (engine_folder() / "ffmpeg").string();
  const auto failed_check = [](const std::string& program, int status) {
    return "required tool " + program + " failed its startup check (exit status: " + std::to_string(status) +
           "); check executable and runtime dependencies";
  };
  // Each row names the one message that must win. In the first, FFmpeg has already exited with 3
  // when FFprobe exits with 1, and FFprobe's failure is still the one reported. In the fourth,
  // FFprobe passes only after two sysctl runs hang, so the missing root is reported while both are
  // still alive.
  const struct {
    std::string what, ffprobe_body, ffmpeg_body, sysctl_body;
    bool root_exists;
    std::string message;
    // Last and defaulted, so only the rows about a failed launch need to spell it out.
    bool ffmpeg_launchable = true;
  } cases[] = {
      {"FFprobe fails after FFmpeg's check has failed", after_ffmpeg + "; exit 1", "touch " + marker + "; exit 3",
       "exit 1", true, failed_check(ffprobe, 1)},
      {"FFprobe fails while FFmpeg hangs", hanging_runs(1) + "; exit 1", hang, "exit 1", true, failed_check(ffprobe, 1)},
      {"FFmpeg's check fails after FFprobe's passed", after_ffmpeg + "; exit 0", "touch " + marker + "; exit 3",
       "exit 1", true, failed_check(ffmpeg, 3)},
      {"the root is missing while sysctl hangs", hanging_runs(2) + "; exit 0", "exit 0", hang, false,
       "workspace root does not exist: " + workspace_.path("missing").string()},
      {"FFprobe fails while FFmpeg cannot be launched", "exit 1", "exit 0", "exit 1", true, failed_check(ffprobe, 1),
       false},
      {"FFmpeg cannot be launched after FFprobe's check passed", "exit 0", "exit 0", "exit 1", true,
       "cannot launch required tool " + ffmpeg + "; check installation, permissions and runtime dependencies",
       false},
  };
  for (const auto& c : cases) {
    // A marker or pid list left by the previous row would end the waits at once and undo the fixed
    // order.
    std::filesystem::remove(marker);
    std::filesystem::remove(pids);
    std::filesystem::remove(workspace_.path("started"));
    bundle_stubs(c.ffprobe_body, c.ffmpeg_body);
    if (!c.ffmpeg_launchable) {
      // Replaces the mode with one that has no execute bit: the file still completes the bundle,
      // but starting it fails.
      std::filesystem::permissions(engine_folder() / "ffmpeg", std::filesystem::perms::owner_read |
                                                                   std::filesystem::perms::owner_write);
    }
    options_.report.sysctl_program = write_stub_program(workspace_.path("bin/sysctl"), c.sysctl_body);
    auto built = build(c.root_exists ? root() : workspace_.path("missing"));
    ASSERT_FALSE(built.context.ok()) << c.what;
    // Only the outermost message is compared, since a failed launch also carries the system's
    // error behind it.
    EXPECT_EQ(built.context.error().chain().front(), c.message) << c.what;
    EXPECT_TRUE(testing::child_processes().empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(root() / ".marlet")) << c.what;
    // Zero is allowed: an FFmpeg that cannot be launched logs nothing.
    EXPECT_LE(starts_of("ffmpeg"), 1u) << c.what << "\n" << started();
  }
}

TEST_F(EngineContextTest, ArtifactsFolderIsReusedOrFollowedButNeverForced) {
  bundle_stubs();
  // Reused with what it holds.
  const auto kept = workspace_.write("root/.marlet/artifacts/earlier.mp4", "kept");
  auto reused = build(root());
  ASSERT_TRUE(reused.context.ok()) << reused.context.error().single_line();
  EXPECT_EQ(testing::read_file(kept), "kept");

  // A link at .marlet is followed.
  std::filesystem::create_directories(workspace_.path("elsewhere"));
  std::filesystem::create_directories(workspace_.path("root2"));
  // The link's target exists but is empty, so the build has to create the artifacts folder inside
  // it; the context then names the target, not the link.
  std::filesystem::create_directory_symlink(workspace_.path("elsewhere"), workspace_.path("root2/.marlet"));
  auto linked = build(workspace_.path("root2"));
  ASSERT_TRUE(linked.context.ok()) << linked.context.error().single_line();
  EXPECT_EQ(linked.context->artifacts_dir, workspace_.path("elsewhere/artifacts"));

  // A file named .marlet is not replaced.
  workspace_.write("root3/.marlet", "a file");
  auto blocked = build(workspace_.path("root3"));
  ASSERT_FALSE(blocked.context.ok());
  const auto& chain = blocked.context.error().chain();
  // The second entry is the system's reason. Only its presence is checked here, not its wording.
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0], "could not create artifact directory: " + workspace_.path("root3/.marlet/artifacts").string());
  EXPECT_EQ(testing::read_file(workspace_.path("root3/.marlet")), "a file");
}

TEST_F(EngineContextTest, SetEncoderModeGivesAFreshSelector) {
  bundle_stubs();
  auto built = build(root());
  ASSERT_TRUE(built.context.ok()) << built.context.error().single_line();
  const EngineContext& original = *built.context;
  const EngineContext copy = original;
  // The same pointer, not just an equal value: an encoder chosen through one copy is seen by the
  // other.
  EXPECT_EQ(copy.encoder_selector.choice(), original.encoder_selector.choice()) << "copies share the choice";

  const EngineContext software = set_encoder_mode(original, AccelerationMode::software);
  EXPECT_EQ(software.encoder_selector.mode(), AccelerationMode::software);
  EXPECT_EQ(software.encoder_selector.ffmpeg(), original.tools.ffmpeg);
  // A choice of its own keeps an encoder picked under the automatic mode from being reused in
  // software mode, and the other way round.
  EXPECT_NE(software.encoder_selector.choice(), original.encoder_selector.choice());
  EXPECT_FALSE(software.encoder_selector.choice()->peek().has_value());
  EXPECT_EQ(original.encoder_selector.mode(), AccelerationMode::automatic);
  // The report stays shared, so work done through either context lands in the same file.
  EXPECT_EQ(software.performance, original.performance);
}

}  // namespace
}  // namespace zuvo
