#include "main/update_lock.h"

#include <string_view>
#include <vector>

#include "installer_readiness/update_state.h"
#include "platform/executable_path.h"
#include "platform/file_lock.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kHomeVariable = "HOME";

// Components as the path names them: empty pieces (repeated or trailing
// separators) and "." after the first component count for nothing.
std::vector<std::filesystem::path> meaningful_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path) {
    if (part.empty() || (part == "." && !out.empty())) continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> find_app_bundle(const std::filesystem::path& executable) {
  const auto parts = meaningful_components(executable);
  // executable, MacOS, Contents and at least the bundle's own component.
  if (parts.size() < 4) return std::nullopt;
  const std::size_t name_index = parts.size() - 1;
  if (parts[name_index - 1] != "MacOS" || parts[name_index - 2] != "Contents") return std::nullopt;
  std::filesystem::path bundle;
  for (std::size_t i = 0; i + 3 < parts.size(); ++i) bundle /= parts[i];
  const auto extension = path_extension(bundle.native());
  if (!extension || *extension != "app") return std::nullopt;
  return bundle;
}

Error engine_updating_error(Error lock_refusal) {
  return std::move(lock_refusal).context("Zuvo is updating; reconnect after it finishes");
}

Result<UpdateLock> acquire_update_lock() {
  const auto executable = ZUVO_TRY(platform::current_executable_path());
  return acquire_update_lock(executable, process_environment());
}

Result<UpdateLock> acquire_update_lock(const std::filesystem::path& executable, const EnvironmentLookup& environment) {
  const auto canonical_executable = ZUVO_TRY(platform::canonical_path(executable));
  const auto bundle = find_app_bundle(canonical_executable);
  if (!bundle) return UpdateLock();

  const auto home = environment(std::string(kHomeVariable));
  if (!home) return Error("HOME required for packaged update coordination", ErrorKind::not_found);

  const auto folder = ZUVO_TRY(update_state_dir(*home, *bundle));

  platform::Fd lock_file = ZUVO_TRY(open_engine_lock(folder));
  if (auto locked = platform::try_lock_file(lock_file.get(), platform::LockKind::shared); !locked.ok()) {
    return engine_updating_error(std::move(locked).error());
  }
  // Tested under the lock: an updater writes the marker while it holds the
  // lock exclusively, so this look cannot race with it.
  if (ZUVO_TRY(installation_pending(folder))) return Error(std::string(kUnverifiedOutcomeMessage));
  return UpdateLock(std::move(lock_file));
}

}  // namespace zuvo
