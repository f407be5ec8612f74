// The caption report: what a caption render drew, written beside its video and read back
// by the CapCut export, so its member names, order and omissions bind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "captions/avoid_region.h"
#include "captions/bottom_gradient.h"
#include "captions/caption_layer.h"
#include "captions/caption_plan.h"
#include "captions/caption_position.h"
#include "video/acceleration/acceleration_report.h"
#include "video/args/audio_effect.h"
#include "video/args/caption_canvas.h"
#include "video/encoding/encoder_selector.h"

namespace zuvo {

// One overlay card without its image, its window in output time.
struct CaptionCueReport {
  // None for the bottom gradient's card.
  std::optional<CaptionTypography> typography;
  double start_seconds = 0;
  double end_seconds = 0;
  std::string text;
  std::string text_color;
  CaptionPosition position = CaptionPosition::bottom_center;
  NormalizedRect bounds;
  std::optional<PlacementAdjustment> placement_adjusted;
};

struct CaptionRenderReport {
  double playback_speed = 1.0;
  // Set only at a speed other than 1: the layers and effects in source time.
  std::optional<std::vector<CaptionLayer>> source_layers;
  std::optional<std::vector<AudioEffect>> source_audio_effects;
  // In output time.
  std::vector<AudioEffect> audio_effects;
  AccelerationReport acceleration;
  // Written inside `acceleration`.
  EncoderChoice encoder;
  std::string input_path;
  std::string output_path;
  std::string report_path;
  // Trimmed.
  std::string creative_prompt;
  double input_duration_seconds = 0;
  double output_duration_seconds = 0;
  std::uint64_t avoid_region_count = 0;
  bool face_safe = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // One per overlay card, in overlay order; `cue_count` is their number.
  std::vector<CaptionCueReport> cues;
  // As rendered: in output time at a speed other than 1.
  std::vector<CaptionLayer> layers;
  std::optional<BottomGradient> bottom_gradient;
  std::optional<CaptionCanvas> canvas;
};

// Members in their fixed order; numbers that are not finite print as null.
OrderedJson caption_report_json(const CaptionRenderReport& report);
OrderedJson caption_cue_report_json(const CaptionCueReport& cue);
// The report file's text: pretty, two-space indentation. Text that is not UTF-8 is
// written with replacement characters, so serialising cannot fail.
std::string write_creative_render_report(const CaptionRenderReport& report);

}  // namespace zuvo
