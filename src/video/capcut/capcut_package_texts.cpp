/*
 * Builds the package's file names and the contents of its style reference, instructions and
 * manifest from values passed in, without reading or writing any file. The export first gets the
 * names, then passes them back in through the instruction and manifest values, so the texts speak
 * of the same files that are written. The two JSON objects are filled key by key in byte order,
 * and the instructions are joined from a fixed list of lines.
 */
#include "video/capcut/capcut_package_texts.h"

#include "base/record.h"
#include "base/text.h"
#include "captions/caption_field_writers.h"
#include "captions/caption_style_check.h"

namespace zuvo {
namespace {

// Stored inside the style reference itself, so that the caveat stays with the settings when that
// file is read alone.
constexpr std::string_view kStyleReferenceNote =
    "Reference settings, not CapCut-native style values. Fonts, gradient, highlights, headlines and animations are "
    "not applied by SRT import.";
// Goes into the manifest as `schema_version`, the one value there that describes the manifest's
// own layout.
constexpr int kManifestSchemaVersion = 1;


}  // namespace

CapcutPackageFileNames capcut_package_file_names(std::string_view clean_extension, std::string_view styled_extension) {
  // Extensions come without their dot: "mp4" and "mov" give "clean-video.mp4" and
  // "styled-reference.mov". The fixed stems keep the two videos apart even when both have the same
  // extension or the same original name. Callers pick names by position, so the order must hold.
  return {"clean-video." + std::string(clean_extension), "styled-reference." + std::string(styled_extension),
          std::string(kCapcutSubtitlesFile), std::string(kCapcutStyleReferenceFile),
          std::string(kCapcutInstructionsFile)};
}

Json capcut_style_reference(const HandoffReport& report, std::string_view selected_layer) {
  // Starts as an array so that a report without layers gives [] rather than null.
  Json layers = Json::array();
  for (const auto& layer : report.layers) {
    // A layer without a typing time gets null, which keeps it distinct from a stated time of 0. A
    // time that is not finite also has no JSON number to stand for it, hence finite_or_null.
    layers.push_back({{"name", layer.name},
                      {"style", caption_style_to_value(layer.style)},
                      {"typing_seconds", layer.typing_seconds ? finite_or_null(*layer.typing_seconds) : Json()}});
  }
  // Keys are assigned in byte order, `reference_height` before `reference_width`; a new key
  // belongs at its sorted place.
  Json out = Json::object();
  out["bottom_gradient"] = to_generic_value(bottom_gradient_value(report.bottom_gradient));
  out["canvas"] = caption_canvas_to_value(report.canvas);
  out["creative_prompt"] = report.creative_prompt;
  out["layers"] = std::move(layers);
  out["note"] = kStyleReferenceNote;
  out["reference_height"] = report.height.value;
  out["reference_width"] = report.width.value;
  // Only names the chosen layer. The list above holds the others too, because the styled reference
  // shows them while the SubRip file leaves them out.
  out["selected_caption_layer"] = selected_layer;
  return out;
}

std::string capcut_import_instructions(const CapcutInstructionValues& v) {
  // One entry is one line of the file, and neighbouring literals without a comma between them
  // merge into one entry, so a lost comma joins two lines. The names `captions.srt` and
  // `style-reference.json` are spelled out in these sentences and must be changed together with
  // their constants in the header.
  const std::string lines[] = {
      "# Import this Zuvo edit into CapCut Desktop",
      "",
      "This is an import package, NOT a native CapCut project. Nothing has been uploaded or imported automatically.",
      "",
      "1. Create a new project and import " + in_backticks(v.clean_video_file) +
          ". Place it at timeline time 0 with speed 1x.",
      "2. Use CapCut's subtitle import command (Captions/Text or Local captions, depending on version) to import "
      "`captions.srt`. Do not auto-transcribe again.",
      "3. Use " + in_backticks(v.styled_reference_file) +
          " as a visual comparison in a separate viewer or temporary muted reference track. Do NOT use it as the "
          "base video underneath another caption track: that duplicates the baked captions.",
      "4. Match the reference aspect ratio and output size: " + std::to_string(v.reference_width) + " x " +
          std::to_string(v.reference_height) +
          ". The clean file may have higher resolution; this package preserves its original bytes and orientation "
          "metadata.",
      "5. Match fonts, colours, size and position manually using `style-reference.json` and the reference video. "
      "Font-size numbers are Zuvo renderer settings, not guaranteed CapCut equivalents.",
      "6. Check the beginning, middle and end for subtitle sync, upright framing and audio. Style or rebuild other "
      "overlays as desired before exporting.",
      "",
      "## What is editable",
      "",
      "SRT supplies the wording and timing of layer " + in_backticks(v.caption_layer_name) + " (" +
          std::to_string(v.subtitle_cue_count) +
          " cues). Adjacent highlight states of the same group are combined; repeated words in separate cues stay "
          "separate. Selected-layer uppercase styling is reflected in the text.",
      "",
      "Fonts, positions, active-word highlighting, gradients, headlines, shadows and animation are NOT transferred as "
      "editable CapCut effects. They are visible in the styled reference and described in the style notes. Other "
      "text layers are not included in this SRT. The cleaned picture/audio is one flattened video; original cut "
      "boundaries are not separate editable clips.",
      "",
      "The clean video is the input to Zuvo's caption stage, not an automatically de-captioned video. Any text "
      "already baked into that input remains. Source and reference files are copied without re-encoding or "
      "modification.",
      "",
      "## Acceptance",
      "",
      "Zuvo verified the local package and timeline metadata. Actual CapCut import, font matching and playback "
      "require a human check on the installed Mac version.",
      "",
      "Official subtitle-import guide: " + std::string(kCapcutSubtitleImportGuide),
  };
  std::string out;
  // The break is added after the last line as well, and an empty entry becomes the blank line that
  // separates Markdown paragraphs.
  for (const auto& line : lines) out += line + "\n";
  return out;
}

Json capcut_manifest(const CapcutManifestValues& v) {
  Json out = Json::object();
  out["capcut_import_verified"] = false;
  out["caption_report_path"] = v.caption_report_path;
  // Copied as given: the caller has to fill in both byte counts beforehand, or the manifest states
  // 0.
  out["clean_video_bytes"] = v.clean_video_bytes;
  out["duration_seconds"] = finite_or_null(v.duration_seconds);
  // Five names; the manifest does not list itself, while the export's answer adds it as the sixth.
  out["files"] = v.files;
  out["native_capcut_project"] = false;
  out["reference_path"] = v.reference_path;
  out["schema_version"] = kManifestSchemaVersion;
  out["selected_caption_layer"] = v.selected_caption_layer;
  out["source_path"] = v.source_path;
  // A constant, not the outcome of a check: this function cannot see the folder, so the word holds
  // only if the manifest is written after the files it lists.
  out["status"] = "complete";
  out["styled_reference_bytes"] = v.styled_reference_bytes;
  out["subtitle_cue_count"] = v.subtitle_cue_count;
  return out;
}

}  // namespace zuvo
