/*
 * Derives the bundle's folders by stepping up from the launcher's path; only the canonical form of
 * the app folder consults the file system.
 */
#include "pellan/bundle_paths.h"

#include "base/text.h"
#include "platform/files.h"
#include "video/workspace/temp_files.h"

namespace zuvo::pellan {

// For /A/X.app/Contents/MacOS/pellan this gives MacOS, Contents and Contents/Resources, and
// `app_folder_of` then gives /A/X.app.
Result<BundlePaths> bundle_paths_of(const std::filesystem::path& launcher) {
  const auto macos = parent_folder(launcher);
  const auto contents = macos ? parent_folder(*macos) : std::nullopt;
  if (!contents) return Error("launcher must be inside Zuvo Local Test.app", ErrorKind::not_found);
  return BundlePaths{launcher, *macos, *contents, *contents / "Resources"};
}

Result<std::filesystem::path> app_folder_of(const BundlePaths& bundle) {
  auto app = parent_folder(bundle.contents);
  if (!app) return Error("app directory missing", ErrorKind::not_found);
  return std::move(*app);
}

Result<std::filesystem::path> canonical_app_folder(const std::filesystem::path& app) {
  return platform::canonical_path(app).context_with([&] { return "cannot find the app folder " + display_path(app); });
}

// Purely textual: "/Volumes/D/X.app" iterates as "/", "Volumes", "D", "X.app" and matches, while a
// relative "Volumes/D" fails at the first component. Links and ".." are not resolved.
bool is_under_volumes(const std::filesystem::path& path) {
  auto component = path.begin();
  if (component == path.end() || *component != "/") return false;
  ++component;
  return component != path.end() && *component == "Volumes";
}

}  // namespace zuvo::pellan
