/*
 * Builds the FFprobe command line, runs it as a timed child process and turns its JSON answer into
 * a MediaInfo. The two entries that probe are plain functions, not coroutines: they read the
 * context and arguments during the call and hand owned copies to a coroutine. Either way the run
 * goes through run_ffprobe_command, which gives raw standard output or an error, and parsing
 * starts only after a successful exit.
 */
#include "video/media/media_probe.h"

#include "video/child_runs/timed_child.h"
#include "video/media/ffprobe_answer_parser.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Colons separate the sections, commas the entries within one. FFprobe prints only what is named
// here, so a new MediaInfo field read from its answer needs its entry added too.
constexpr std::string_view kShowEntries =
    "format=duration,format_name,size:stream=codec_type,codec_name,pix_fmt,width,height,sample_aspect_ratio,r_frame_rate,"
    "time_base,duration,sample_rate,channels:stream_tags=rotate:stream_side_data=rotation";

// Owns everything it uses: the caller's context may be gone before it resumes.
Task<Result<MediaInfo>> run_probe(std::shared_ptr<PerformanceReport> performance,
                                  platform::ChildCommand command, std::string display_name) {
  // Named first and awaited on its own line, which keeps the by-value arguments out of the
  // `co_await` expression. The name is copied because the parser needs it afterwards.
  auto asking = run_ffprobe_command(std::move(performance), std::move(command), display_name, ErrorKind::unreadable_media);
  auto answer = co_await std::move(asking);
  if (!answer.ok()) co_return std::move(answer).error();
  co_return media_info_from_ffprobe_answer(std::move(display_name), *answer);
}

Task<Result<MediaInfo>> probe_resolved(Result<std::filesystem::path> resolved,
                                       std::shared_ptr<PerformanceReport> performance, std::filesystem::path ffprobe,
                                       std::string display_name) {
  // A path that failed to resolve ends here, before a child is started.
  if (!resolved.ok()) co_return std::move(resolved).error();
  co_return co_await run_probe(std::move(performance), ffprobe_command(ffprobe, *resolved), std::move(display_name));
}

}  // namespace

Task<Result<std::string>> run_ffprobe_command(std::shared_ptr<PerformanceReport> performance,
                                                 platform::ChildCommand command, std::string display_name,
                                                 ErrorKind failure_kind) {
  auto running = run_timed_child(std::move(performance), PerformanceStage::inspect, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error().context("failed to launch ffprobe");
  if (!ran->exit.success()) {
    co_return Error("ffprobe could not inspect " + display_name + ": " + stderr_excerpt(ran->stderr_lines),
                    failure_kind);
  }
  co_return std::move(ran->stdout_bytes);
}

platform::ChildCommand ffprobe_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file) {
  platform::ChildCommand command;
  command.program = ffprobe;
  command.args = {"-v", "error", "-show_entries", std::string(kShowEntries), "-of", "json", file.string()};
  return command;
}

Task<Result<MediaInfo>> run_ffprobe(const EngineContext& context, std::string_view display_name,
                                    const std::filesystem::path& file) {
  return run_probe(context.performance, ffprobe_command(context.tools.ffprobe, file), std::string(display_name));
}

Task<Result<MediaInfo>> probe_media(const EngineContext& context, std::string_view relative_path) {
  // Resolved during the call, while the context is still there; a failure reaches the caller
  // through the awaited task.
  auto resolved = resolve_video_input(context.workspace_root, relative_path);
  return probe_resolved(std::move(resolved), context.performance, context.tools.ffprobe, std::string(relative_path));
}

}  // namespace zuvo
