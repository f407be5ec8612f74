/*
 * Exposes range cutting as a tool. The registration ties a name, a description and the writing
 * hints to a coroutine, which hands the parsed arguments to `render_cut`, awaits it and turns its
 * value or its error into the tool's outcome.
 */
#include "video/tools/video_render_cut.h"

#include "video/engine/engine_context.h"
#include "video/review_cut/render_cut.h"

namespace zuvo {
namespace {

constexpr std::string_view kRenderCutDescription =
    "Render MP4/MOV video or an M4A audio-only transcription context containing ordered source ranges from one "
    "video. Optional playback_speed (0.25..4, default 1) changes the whole result with pitch-preserving audio; "
    "ranges stay on the source clock. For speed only retain the full range with audio_fade_ms=0. M4A avoids "
    "encoding pictures. Validates ranges, preserves the source, and refuses to overwrite artifacts.";

Task<OperationOutcome> video_render_cut(SharedContext context, RenderCutArgs args) {
  // `args` is moved into the render here and must not be read afterwards.
  auto cutting = render_cut(*context, std::move(args));
  auto cut = co_await std::move(cutting);
  if (!cut.ok()) co_return std::move(cut).error();
  co_return OrderedJson(std::move(cut).value());
}

}  // namespace

ToolRegistration video_render_cut_tool() {
  return make_tool<RenderCutArgs>("video_render_cut", kRenderCutDescription, kWritingHints, video_render_cut);
}

}  // namespace zuvo
