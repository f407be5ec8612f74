#include "video/media/media_probe.h"

#include "video/child_runs/timed_child.h"
#include "video/media/ffprobe_answer.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kShowEntries =
    "format=duration,format_name,size:stream=codec_type,codec_name,pix_fmt,width,height,sample_aspect_ratio,r_frame_rate,"
    "time_base,duration,sample_rate,channels:stream_tags=rotate:stream_side_data=rotation";

// Owns everything it uses: the caller's context may be gone before it resumes.
Task<Result<MediaInfo>> run_probe(std::shared_ptr<PerformanceReport> performance,
                                  platform::ChildCommand command, std::string display_name) {
  auto ran = co_await run_timed_child(std::move(performance), PerformanceStage::inspect, std::move(command));
  if (!ran.ok()) co_return std::move(ran).error().context("failed to launch ffprobe");
  if (!ran->exit.success()) {
    co_return Error("ffprobe could not inspect " + display_name + ": " + stderr_excerpt(ran->stderr_lines),
                    ErrorKind::unreadable_media);
  }
  co_return media_info_from_ffprobe_answer(std::move(display_name), ran->stdout_bytes);
}

Task<Result<MediaInfo>> probe_resolved(Result<std::filesystem::path> resolved,
                                       std::shared_ptr<PerformanceReport> performance, std::filesystem::path ffprobe,
                                       std::string display_name) {
  if (!resolved.ok()) co_return std::move(resolved).error();
  co_return co_await run_probe(std::move(performance), ffprobe_command(ffprobe, *resolved), std::move(display_name));
}

}  // namespace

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
  auto resolved = resolve_video_input(context.workspace_root, relative_path);
  return probe_resolved(std::move(resolved), context.performance, context.tools.ffprobe, std::string(relative_path));
}

}  // namespace zuvo
