// What a caller asks of the keep-range render: the input, the ranges to keep, how their
// audio joins, the output and how the render is named. Below the render itself, so the
// parts that plan it read a request without reaching up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "video/args/time_range.h"
#include "video/args/video_rotation.h"
#include "video/performance/performance_stage.h"

namespace zuvo {

// Every kept range's audio fades in at its start and out at its end (0..200 ms).
struct EdgeFades {
  std::uint16_t audio_fade_ms = 5;
};
// One crossfade per join (ranges minus one), without overlap.
struct Crossfades {
  std::vector<double> seconds;
};
// How the audio of adjacent kept ranges meets.
using AudioJoins = std::variant<EdgeFades, Crossfades>;

// How a caller's render shows: the stage its encode is measured as, and the name its
// failures give ("failed to launch " + name, name + " failed: " and the excerpt).
struct RenderNaming {
  PerformanceStage stage = PerformanceStage::cut_render;
  std::string name = "ffmpeg render";
};

struct KeepRangeRequest {
  // Workspace-relative, as the tool received it.
  std::string input_path;
  std::vector<ClipRange> keep_ranges;
  AudioJoins joins = EdgeFades{};
  // Its extension picks the container: mp4, mov or m4a.
  std::string output_name;
  RenderQuality quality = RenderQuality::draft;
  // 1.0 means no retiming; the caller has checked the range.
  double playback_speed = 1.0;
  // A turn baked into the pixels on top of the input's own orientation.
  std::optional<VideoRotation> baked_rotation;
  // None: a cut's own, "cut_render" (or "audio_context_render" for M4A) and "ffmpeg render".
  std::optional<RenderNaming> naming;
};

}  // namespace zuvo
