// One independent caption track: a name, a style and one source of cues.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "captions/caption_cue.h"
#include "captions/caption_style.h"

namespace zuvo {

// Cues come from exactly one source: the assistant's `cues`, a saved transcript
// (`transcript_path`) or a local transcription (`transcribe`); the render checks that.
struct CaptionLayer {
  std::optional<std::string> transcript_path;
  // Merged under `style` before the layer is used.
  std::optional<std::string> style_path;
  std::string name;
  std::vector<CaptionCue> cues;
  bool transcribe = false;
  // Unset: one word per cue.
  std::optional<Usize> words_per_cue;
  CaptionStyle style;
  // Unset: no typing animation.
  std::optional<double> typing_seconds;

  static constexpr std::string_view record_name = "CaptionLayer";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{
        field("transcript_path", &CaptionLayer::transcript_path,
              "Reuse a saved Zuvo transcript instead of running Whisper. Mutually exclusive with transcribe/cues."),
        field("style_path", &CaptionLayer::style_path,
              "Saved caption style JSON. Explicit style properties override the saved values."),
        field("name", &CaptionLayer::name,
              "Stable layer name, persisted in the report. Layers composite in list order."),
        field("cues", &CaptionLayer::cues, "").schema_default(),
        field("transcribe", &CaptionLayer::transcribe,
              "Generate one cue per word by transcribing the final input video locally.")
            .schema_default(),
        field("words_per_cue", &CaptionLayer::words_per_cue,
              "Local grouping for transcribed layers: 1 (default) to 12 words per cue.\n"
              "Groups also break at sentence punctuation or gaps longer than 0.8 seconds."),
        field("style", &CaptionLayer::style, "").schema_default(),
        field("typing_seconds", &CaptionLayer::typing_seconds,
              "Optional sequential character reveal duration per cue, with a visible cursor."),
    };
  }
  bool operator==(const CaptionLayer&) const = default;
};

}  // namespace zuvo
