// The keep-range render: the engine's one way of cutting a video. It takes an input video
// and ordered source ranges, and writes one new MP4 or MOV (or an M4A audio context) that
// holds those ranges joined, optionally retimed, in one encode; then it checks the written
// file before it reports success. A video output keeps whole frames: each range is cut on
// the input's frame grid, and its audio at the same instants, so picture and sound stay
// together at every join; an edge inside a screen recording's long still stays where it was
// asked, with the still shown from it or held to it. An audio context is cut to the sample
// as asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/acceleration/acceleration_report.h"
#include "video/args/time_range.h"
#include "video/encoding/encoder_selector.h"
#include "video/keep_range/cut_request_checks.h"
#include "video/keep_range/filter_graphs.h"
#include "video/keep_range/keep_range_request.h"
#include "video/media/media_info.h"
#include "video/render_tail/output_checks.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kAudioContextLine =
    "Zuvo context: audio only; video decoding/encoding not required";

struct KeepRangeRender {
  std::string input_path;
  // As workspace_display_path shows it.
  std::string output_path;
  double input_duration_seconds = 0;
  double output_duration_seconds = 0;
  // As cut: on the frame grid for a video output (an edge inside a still as asked), and
  // what the input's sound holds past its last frame where a range reaches there.
  std::vector<ClipRange> kept_ranges;
  // Input duration minus the kept total, never below 0.
  double removed_seconds = 0;
  double playback_speed = 1.0;
  // Absent for crossfade joins.
  std::optional<std::uint16_t> audio_fade_ms;
  // Edge fades: per range as cut, on the output clock (empty without audio). Crossfades:
  // one per join as cut.
  std::vector<double> applied_audio_fade_seconds;
  AccelerationReport acceleration;
  EncoderChoice encoder;
  // Where the output was published, for a caller that must take it back when its own
  // work after the render fails. Not part of any result.
  std::filesystem::path output_file;
  // The output as probed before it was published (the same bytes), for a caller's own
  // checks without probing it again. Not part of any result.
  MediaInfo output_info;
};

// Copies the context and the request into the task it returns. Make the task first, then
// await it: g++ 12 mishandles by-value arguments that a `co_await` expression keeps alive.
Task<Result<KeepRangeRender>> render_keep_ranges(const EngineContext& context, KeepRangeRequest request);

// The same at speed 1.0 with edge fades (silence removal, clip plans, boundary checks).
Task<Result<KeepRangeRender>> render_keep_ranges_1x(const EngineContext& context, std::string input_path,
                                                    std::vector<ClipRange> keep_ranges, std::uint16_t audio_fade_ms,
                                                    std::string output_name, RenderQuality quality);

}  // namespace zuvo
