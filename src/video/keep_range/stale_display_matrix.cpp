#include "video/keep_range/stale_display_matrix.h"

#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/log_level.h"
#include "video/render_tail/render_tail.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kRepairedCopyName = "the display matrix repair's copy";

Error repair_failure(const platform::ChildOutput& ran) {
  return Error("ffmpeg display matrix repair failed: " + stderr_excerpt(ran.stderr_lines));
}

Task<Result<MediaInfo>> repair(EngineContext context, PerformanceStage stage, std::filesystem::path output) {
  // The same extension, so FFmpeg picks the same muxer for the temporary name.
  TempBuilder builder;
  builder.suffix = "." + std::string(path_extension(output.native()).value_or("mp4"));
  auto temp = ZUVO_CO_TRY(create_temp_file_with(builder, output.parent_path()));
  const RenderRun run{stage, "ffmpeg display matrix repair", true, repair_failure};
  auto running =
      run_render(context.performance, run, clear_display_matrix_command(context.tools.ffmpeg, output, temp.path()));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  // The checked output is replaced only by a copy FFprobe reads; the copy is this call's own,
  // so a probe failure leaves nothing to keep.
  auto checking = probe_run_file(context, run, *ran, std::string(kRepairedCopyName), temp.path());
  auto checked = co_await std::move(checking);
  MediaInfo repaired = ZUVO_CO_TRY(std::move(checked));
  // Replacing is right here: the output is this call's own file.
  auto moved = persist_temp_file_replacing(std::move(temp), output);
  if (auto* failed = std::get_if<PersistError>(&moved)) co_return std::move(*failed).into_error();
  co_return repaired;
}

}  // namespace

bool has_stale_display_matrix(const MediaInfo& input, const MediaInfo& output) {
  return input.display_rotation_degrees.value != 0 &&
         output.display_rotation_degrees.value == input.display_rotation_degrees.value;
}

platform::ChildCommand clear_display_matrix_command(const std::filesystem::path& ffmpeg,
                                                    const std::filesystem::path& output,
                                                    const std::filesystem::path& repaired) {
  platform::ChildCommand command;
  command.program = ffmpeg;
  // On a stream copy FFmpeg 5.1 turns the "rotate" value into the written matrix: 0 is none.
  command.args = {"-hide_banner", "-nostdin"};
  append_ffmpeg_log_level(command.args, FfmpegLogLevel::info);
  command.args.insert(command.args.end(), {"-i", output.string(), "-map", "0", "-c", "copy", "-metadata:s:v:0",
                                           "rotate=0", "-movflags", "+faststart", "-y", repaired.string()});
  return command;
}

Task<Result<MediaInfo>> clear_stale_display_matrix(const EngineContext& context, PerformanceStage stage,
                                                   std::filesystem::path output) {
  return repair(context, stage, std::move(output));
}

}  // namespace zuvo
