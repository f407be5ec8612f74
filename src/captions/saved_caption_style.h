// Caption styles saved under a name as small JSON files in the artifacts folder, and
// their reuse by a layer that names the file and may still set members of its own.
#pragma once

#include <filesystem>
#include <string_view>
#include <tuple>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "captions/caption_style.h"

namespace zuvo {

struct EngineContext;
struct SaveStyleArgs;

// A saved style file as read: only `style` counts (`name` and other members are ignored).
struct Saved {
  CaptionStyle style;

  static constexpr std::string_view record_name = "Saved";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() { return std::tuple{field("style", &Saved::style, "")}; }
};

inline constexpr std::size_t kMaxCaptionStyleNameBytes = 80;

// Checks the name and the style, then writes {name, style} pretty as a new file under
// `output_name`; gives {name, style_path}.
Result<Json> save_caption_style(const EngineContext& context, const SaveStyleArgs& args);

// The saved style at `style_path` with every member the layer's own style sets laid
// over it; the layer's choice of size unit displaces the saved one.
Result<CaptionStyle> load_saved_caption_style(const std::filesystem::path& workspace_root,
                                              std::string_view style_path, const CaptionStyle& layer_style);

}  // namespace zuvo
