// Arguments of the caption render: the tool's own and, nested under `captions`, the
// caption part of the finishing render.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "captions/avoid_region.h"
#include "captions/bottom_gradient.h"
#include "captions/caption_cue.h"
#include "captions/caption_layer.h"
#include "captions/caption_style.h"
#include "video/args/audio_effect.h"
#include "video/args/caption_canvas.h"
#include "video/args/time_range.h"

namespace zuvo {

// Adjacent literals join with nothing between them, so each piece but the last ends in its own
// space; drop one and two words run together. The inline keyword gives every source file that
// includes this header the same object.
inline constexpr std::string_view kRenderCaptionsDescription =
    "Render prompt-resolved text overlays over final footage. For imported Chatcut pixel sizes use "
    "style.font_size={unit:chatcut,pixels:original_number,reference_height:prompt_canvas_height}; Zuvo converts "
    "with font metrics and preserves size unless shrinking is explicitly permitted. Legacy font_size_percent means "
    "renderer scale, NOT visible pixels; never supply both. Supply cues/style or ordered independent layers, "
    "optional typewriter reveal, or transcribe=true for one-word captions. Supports positions, outline/shadow, "
    "gradient, matching-aspect canvas and reviewed face/platform avoid regions. Codex resolves prose; Zuvo "
    "validates, renders, preserves audio/orientation and writes an audit report without modifying source.";

// Only the speed's range is tested while reading; the render tests the rest.
struct RenderCaptionsArgs {
  // Cue, effect and avoid-region times stay on the clock before the speed change: at 2.0 a cue
  // from 10 to 12 s shows from 5 to 6 s in the output. The range check is attached to the field in
  // fields(), not to the member, so a record filled in by code has not passed through it.
  double playback_speed = 1.0;
  std::vector<AudioEffect> audio_effects;
  // Changes only what the reply repeats; by the field's own text the complete report is saved with
  // either choice.
  CaptionResponseDetail response_detail = CaptionResponseDetail::summary;
  std::string input_path;
  std::string creative_prompt;
  // Cues with style, or layers, are two ways to give the captions. All three keys may be absent,
  // so the reader accepts a request with both forms or with neither, and telling these apart is
  // left to the render.
  std::vector<CaptionCue> cues;
  CaptionStyle style;
  std::vector<CaptionLayer> layers;
  // The optional type itself allows the key to be absent, with no schema_default() needed;
  // avoid_regions below is a plain vector without one, so its key must be there.
  std::optional<BottomGradient> bottom_gradient;
  // Absent: the source's frame size and rate.
  std::optional<CaptionCanvas> canvas;
  // Required, even when empty.
  std::vector<AvoidRegion> avoid_regions;
  std::string output_name;
  // Absent: draft.
  std::optional<RenderQuality> quality;

  static constexpr std::string_view record_name = "RenderCaptionsArgs";
  // Inside the finishing render's arguments it may come as an array of its 13 values.
  static constexpr bool sequence_form = true;
  // The order here is part of the format: an array has no keys, so a value can be matched to its
  // field by position alone, from playback_speed first to quality thirteenth. Moving or inserting
  // a field shifts the meaning of the values after it, and a new one also changes the count of 13
  // given above.
  static constexpr auto fields() {
    return std::tuple{
        field("playback_speed", &RenderCaptionsArgs::playback_speed,
              "Whole-result speed0.25..4, default1, with pitch-preserving audio. All input\n"
              "cues/effects/typing/avoid timestamps are BEFORE speed and scale together.\n"
              "Applied inside this encode; do not also speed the input or divide cue times.")
            .schema_default()
            .checked(validate_playback_speed),
        field("audio_effects", &RenderCaptionsArgs::audio_effects,
              "Optional prompt-requested sound effects mixed under existing speech. Empty by default.")
            .schema_default(),
        field("response_detail", &RenderCaptionsArgs::response_detail,
              "Summary (default) avoids echoing the prompt and hundreds of cues. Full preserves the previous "
              "response. Both save the complete report locally.")
            .schema_default(),
        field("input_path", &RenderCaptionsArgs::input_path,
              "Workspace-relative source video. Its picture and audio timeline are preserved."),
        field("creative_prompt", &RenderCaptionsArgs::creative_prompt,
              "Original natural-language creative direction, persisted for auditability. Codex resolves it into "
              "the typed fields below."),
        field("cues", &RenderCaptionsArgs::cues, "Ordered, non-overlapping caption cues derived from the transcript.")
            .schema_default(),
        field("style", &RenderCaptionsArgs::style,
              "Global caption styling. Individual cues may override colour and position.")
            .schema_default(),
        field("layers", &RenderCaptionsArgs::layers,
              "Independent tracks, composited in order. Use instead of legacy cues/style.")
            .schema_default(),
        field("bottom_gradient", &RenderCaptionsArgs::bottom_gradient, ""),
        field("canvas", &RenderCaptionsArgs::canvas,
              "Optional output canvas. Aspect ratio must match the source; framing is preserved."),
        field("avoid_regions", &RenderCaptionsArgs::avoid_regions,
              "Time-scoped normalized rectangles that captions must not overlap, typically faces identified "
              "during frame review."),
        field("output_name", &RenderCaptionsArgs::output_name,
              "New MP4 or MOV filename written under .marlet/artifacts. Existing files are never overwritten."),
        field("quality", &RenderCaptionsArgs::quality, "Render quality: draft or standard. Defaults to draft."),
    };
  }
};

}  // namespace zuvo
