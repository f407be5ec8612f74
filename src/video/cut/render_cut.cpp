/*
 * Cuts a video down to the keep ranges asked for and reports the result as a JSON object. The
 * arguments are mapped onto a KeepRangeRequest, with defaults filled in for what was left out, and
 * render_keep_ranges does the work. Its error is passed on as it is; a finished render goes
 * through cut_report_value, which reads nothing but that render.
 */
#include "video/cut/render_cut.h"

#include <cmath>

#include "video/acceleration/acceleration_report.h"
#include "video/encoding/encoder_selection.h"
#include "video/engine_context.h"

namespace zuvo {
namespace {

Task<Result<Json>> cut(EngineContext context, RenderCutArgs args) {
  // Comes before the test of review_path alone, so a call that gives both hears of the conflict
  // first.
  if (args.review_path && !args.keep_ranges.empty()) {
    co_return Error("supply review_path OR keep_ranges, never both", ErrorKind::invalid_input);
  }
  if (args.review_path) {
    // Review revisions come with the sound-review subsystem; until then only keep ranges cut.
    co_return Error("review-driven cuts are not available yet; supply keep_ranges instead",
                    ErrorKind::unsupported);
  }
  KeepRangeRequest request;
  request.input_path = std::move(args.input_path);
  request.keep_ranges = std::move(args.keep_ranges);
  // Only a missing value brings the default; a fade of 0 given by the caller stays 0.
  request.joins = EdgeFades{args.audio_fade_ms ? args.audio_fade_ms->value : kDefaultAudioFadeMs};
  request.output_name = std::move(args.output_name);
  request.quality = effective_quality(args.quality);
  request.playback_speed = args.playback_speed;
  auto rendering = render_keep_ranges(context, std::move(request));
  auto rendered = co_await std::move(rendering);
  if (!rendered.ok()) co_return std::move(rendered).error();
  co_return cut_report_value(*rendered);
}

}  // namespace

Json cut_report_value(const KeepRangeRender& render) {
  Json out = Json::object();
  acceleration_report_value(out, render.acceleration);
  Json fades = Json::array();
  // JSON has no NaN or infinity, so a number of that kind is reported as null, here and for the
  // durations below.
  for (const double fade : render.applied_audio_fade_seconds) fades.push_back(finite_or_null(fade));
  out["applied_audio_fade_seconds"] = std::move(fades);
  // Null says that the render carries no fade setting, which is not the same as a fade of 0 ms.
  out["audio_fade_ms"] = render.audio_fade_ms ? Json(*render.audio_fade_ms) : Json(nullptr);
  out["encoder"] = encoder_choice_to_value(render.encoder);
  out["input_duration_seconds"] = finite_or_null(render.input_duration_seconds);
  out["input_path"] = render.input_path;
  Json kept = Json::array();
  for (const auto& range : render.kept_ranges) kept.push_back(clip_range_to_value(range));
  out["kept_ranges"] = std::move(kept);
  out["output_duration_seconds"] = finite_or_null(render.output_duration_seconds);
  out["output_path"] = render.output_path;
  // Left out at exactly 1.0, so a report without this key means normal speed.
  if (render.playback_speed != 1.0) out["playback_speed"] = playback_speed_to_value(render.playback_speed);
  out["removed_seconds"] = finite_or_null(render.removed_seconds);
  return out;
}

Task<Result<Json>> render_cut(const EngineContext& context, RenderCutArgs args) {
  return cut(context, std::move(args));
}

}  // namespace zuvo
