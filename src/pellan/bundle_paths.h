// The app bundle around the running `pellan`, found from its canonical path by
// text alone: the folder names are not checked, any two parent levels will do.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace zuvo::pellan {

struct BundlePaths {
  // The canonical running executable; the command the clients are given.
  std::filesystem::path launcher;
  // Its folder (Contents/MacOS) and that folder's parent (Contents).
  std::filesystem::path macos;
  std::filesystem::path contents;
  // Contents/Resources.
  std::filesystem::path resources;
};

// Fails with "launcher must be inside Zuvo Local Test.app" without two parent levels.
Result<BundlePaths> bundle_paths_of(const std::filesystem::path& launcher);

// The app folder, the parent of Contents, or "app directory missing".
Result<std::filesystem::path> app_folder_of(const BundlePaths& bundle);

// The app folder made canonical, or "cannot find the app folder PATH" over the system error.
Result<std::filesystem::path> canonical_app_folder(const std::filesystem::path& app);

// True for "/Volumes" and everything below it, compared by component, so a
// sibling such as "/VolumesX" is not.
bool is_under_volumes(const std::filesystem::path& path);

}  // namespace zuvo::pellan
