/*
 * Gives the last path component without its final extension: clips/final.cut.mp4 becomes
 * final.cut, while .mp4 stays whole because a leading dot starts no extension.
 */
#include <filesystem>

#include "base/text.h"
#include "video/caption_render/render_captions.h"

namespace zuvo {

std::optional<std::string> output_name_stem(std::string_view output_name) {
  const std::filesystem::path final_component = std::filesystem::path(std::string(output_name)).filename();
  // path::stem keeps "." and ".." whole; neither names a file.
  if (final_component.empty() || final_component == "." || final_component == "..") return std::nullopt;
  std::string stem = final_component.stem().native();
  if (stem.empty() || !is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

}  // namespace zuvo
