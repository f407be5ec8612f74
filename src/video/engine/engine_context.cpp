#include "video/engine/engine_context.h"

#include <boost/asio/this_coro.hpp>
#include <cstdio>

#include "base/run_alongside.h"
#include "base/text.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "video/performance/report_facts.h"

namespace zuvo {
namespace {

Result<std::filesystem::path> locate_executable(const std::optional<std::filesystem::path>& given) {
  if (given) return *given;
  return platform::current_executable_path().context("locate Zuvo executable");
}

// A closed standard error must not stop start-up; the line is only a hint.
void announce_tool_source(ToolSource source) {
  std::fprintf(stderr, "Zuvo tools: %.*s\n", static_cast<int>(tool_source_label(source).size()),
               tool_source_label(source).data());
  std::fflush(stderr);
}

Result<std::filesystem::path> canonical_workspace_root(const std::filesystem::path& configured) {
  return platform::canonical_path(configured).context_with(
      [&] { return "workspace root does not exist: " + display_path(configured); });
}

// Created with every missing folder above it; an existing folder is reused and
// a link at `.marlet` or `artifacts` is followed.
Result<std::filesystem::path> create_artifacts_dir(const std::filesystem::path& root) {
  const auto folder = root / kArtifactsFolderParent / kArtifactsFolderName;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return Error::from_error_code(error).context("could not create artifact directory: " + display_path(folder));
  }
  return platform::canonical_path(folder);
}

struct PreparedWorkspace {
  std::filesystem::path root;
  std::filesystem::path artifacts_dir;
  // Read from the output of FFmpeg's check, for the report.
  std::optional<std::string> ffmpeg_version;
};

// The steps that come before the report, in their order. Both checks start at once, but
// FFprobe's failure is the one reported (and ends FFmpeg's check); FFmpeg's is reported
// only after FFprobe's check passed, and only then is the workspace touched. FFmpeg's one
// run also gives the report its version: each FFmpeg start is paid once.
Task<Result<PreparedWorkspace>> checked_workspace(ToolPaths tools, std::filesystem::path workspace_root) {
  auto ffprobe_checking = check_required_tool(tools.ffprobe);
  auto ffmpeg_checking = check_required_tool_keeping_output(tools.ffmpeg);
  auto checking = run_alongside(std::move(ffprobe_checking), std::move(ffmpeg_checking));
  auto checked = co_await std::move(checking);
  CheckedToolOutput ffmpeg_checked = ZUVO_CO_TRY(std::move(checked));
  auto ffmpeg_version = ffmpeg_version_from_check(ffmpeg_checked);
  ZUVO_CO_TRY(std::move(ffmpeg_checked.check));
  auto root = ZUVO_CO_TRY(canonical_workspace_root(workspace_root));
  auto artifacts_dir = ZUVO_CO_TRY(create_artifacts_dir(root));
  co_return PreparedWorkspace{std::move(root), std::move(artifacts_dir), std::move(ffmpeg_version)};
}

Task<Result<EngineContext>> build_context(std::filesystem::path workspace_root,
                                          std::optional<std::filesystem::path> whisper_model,
                                          EngineContextOptions options) {
  const auto executable = ZUVO_CO_TRY(locate_executable(options.executable));
  ToolPaths tools = ZUVO_CO_TRY(discover_tools(executable));
  announce_tool_source(tools.source);
  // Every FFmpeg-family start costs the dynamic loading of a few hundred libraries, so the
  // checks and the report's facts all start now; their outcomes are taken in start-up's
  // order, and a failure there kills and reaps whatever still runs.
  auto preparing = checked_workspace(tools, std::move(workspace_root));
  auto gathering = gather_host_facts(options.report);
  auto both = run_alongside(std::move(preparing), std::move(gathering));
  auto prepared = co_await std::move(both);
  auto [workspace, facts] = ZUVO_CO_TRY(std::move(prepared));
  auto [root, artifacts_dir, ffmpeg_version] = std::move(workspace);
  facts.ffmpeg_version = std::move(ffmpeg_version);

  // The cache and the encoder choice serve every call, each on its own strand, not start-up's.
  auto task_executor = co_await asio::this_coro::executor;
  auto executor = unstranded(task_executor);
  auto speech_audio_cache = std::make_shared<SpeechAudioCache>(executor);
  // Made before it is awaited: its by-value arguments must not live across the suspension (g++ 12).
  auto starting = start_performance_report(artifacts_dir, tools.source, std::move(facts), std::move(options.report));
  auto started = co_await std::move(starting);
  auto performance = ZUVO_CO_TRY(std::move(started));

  EncoderSelector encoder_selector(tools.ffmpeg, AccelerationMode::automatic, executor);
  co_return EngineContext{
      .tools = std::move(tools),
      .encoder_selector = std::move(encoder_selector),
      .workspace_root = std::move(root),
      .artifacts_dir = std::move(artifacts_dir),
      .whisper_model = std::move(whisper_model),
      .audio_tagging_dir = std::nullopt,
      .speech_audio_cache = std::move(speech_audio_cache),
      .performance = std::move(performance),
      .decoder = AccelerationMode::automatic,
      .transcription = AccelerationMode::automatic,
  };
}

}  // namespace

Task<Result<EngineContext>> build_engine_context(const std::filesystem::path& workspace_root,
                                                 const std::optional<std::filesystem::path>& whisper_model,
                                                 const EngineContextOptions& options) {
  return build_context(workspace_root, whisper_model, options);
}

EngineContext set_encoder_mode(EngineContext context, AccelerationMode mode) {
  context.encoder_selector = EncoderSelector(context.tools.ffmpeg, mode, context.encoder_selector.executor(),
                                             context.encoder_selector.probe_timeout());
  return context;
}

}  // namespace zuvo
