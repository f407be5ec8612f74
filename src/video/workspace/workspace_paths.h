// Workspace path rules: relative paths that stay inside the root, video inputs
// recognised by extension, root-relative display paths and checked output names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvo {

inline constexpr std::size_t kMaxOutputNameBytes = 120;

// The extension of the final component: none for "..", for no final component
// and for a name whose only "." is its first character; empty after a final ".".
std::optional<std::string_view> path_extension(std::string_view path);

Status check_relative_path(std::string_view path);
Result<std::filesystem::path> resolve_in_workspace(const std::filesystem::path& root, std::string_view path);
Result<std::filesystem::path> resolve_video_input(const std::filesystem::path& root, std::string_view path);
bool is_video_extension(const std::filesystem::path& path);
// True when `path` lies in `folder` (or is it), compared component by component.
bool is_inside_folder(const std::filesystem::path& folder, const std::filesystem::path& path);
std::string workspace_display_path(const std::filesystem::path& root, const std::filesystem::path& path);
Status check_output_name(std::string_view name);
Result<std::filesystem::path> new_artifact_path(const std::filesystem::path& artifacts_folder,
                                                std::string_view output_name, std::string_view extension);

}  // namespace zuvo
