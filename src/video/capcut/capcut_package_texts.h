// The texts of a CapCut import package, as pure functions of what the export settled:
// the style reference, the import instructions and the manifest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "video/capcut/handoff_report.h"

namespace zuvo {

inline constexpr std::string_view kCapcutSubtitlesFile = "captions.srt";
inline constexpr std::string_view kCapcutStyleReferenceFile = "style-reference.json";
inline constexpr std::string_view kCapcutInstructionsFile = "IMPORT-IN-CAPCUT.md";
inline constexpr std::string_view kCapcutManifestFile = "manifest.json";
// CapCut's public help page on importing subtitles; the one address the instructions name.
inline constexpr std::string_view kCapcutSubtitleImportGuide = "https://www.capcut.com/help/import-subtitles";

// The package's names in writing order: the clean video, the styled reference, the
// subtitles, the style reference and the instructions; the manifest comes last, apart.
using CapcutPackageFileNames = std::array<std::string, 5>;
CapcutPackageFileNames capcut_package_file_names(std::string_view clean_extension, std::string_view styled_extension);

// The report's gradient, canvas, prompt and every layer's name, style and typing time,
// with the reference size and the selected layer. Keys in byte order.
Json capcut_style_reference(const HandoffReport& report, std::string_view selected_layer);

struct CapcutInstructionValues {
  std::string clean_video_file;
  std::string styled_reference_file;
  std::uint32_t reference_width = 0;
  std::uint32_t reference_height = 0;
  std::string caption_layer_name;
  std::size_t subtitle_cue_count = 0;
};

// IMPORT-IN-CAPCUT.md: 24 lines, each ending with a line break.
std::string capcut_import_instructions(const CapcutInstructionValues& values);

struct CapcutManifestValues {
  std::string caption_report_path;
  // The report's own paths, as stored there.
  std::string source_path;
  std::string reference_path;
  std::string selected_caption_layer;
  // The clean video's probed duration.
  double duration_seconds = 0;
  std::size_t subtitle_cue_count = 0;
  std::uint64_t clean_video_bytes = 0;
  std::uint64_t styled_reference_bytes = 0;
  CapcutPackageFileNames files;
};

// manifest.json's object, keys in byte order.
Json capcut_manifest(const CapcutManifestValues& values);

}  // namespace zuvo
