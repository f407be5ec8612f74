// The cut operation behind `video_render_cut`: an edit decision (explicit keep ranges or a
// saved sound review) turned into a new video or M4A audio context through the keep-range
// render; review cuts are guarded by their provenance and proven after the render.
#pragma once

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/render_cut_args.h"
#include "video/keep_range/keep_range_render.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::uint16_t kDefaultAudioFadeMs = 5;

// The core of the cut result as a generic object (keys in byte order): acceleration,
// applied_audio_fade_seconds, audio_fade_ms, encoder, input_duration_seconds, input_path,
// kept_ranges, output_duration_seconds, output_path, playback_speed (only when not 1),
// removed_seconds. Numbers that are not finite are null.
Json cut_report_value(const KeepRangeRender& render);

// Copies the context and arguments into the task it returns.
Task<Result<Json>> render_cut(const EngineContext& context, RenderCutArgs args);

}  // namespace zuvo
