// The update state folder that the engine and the setup helper share: one
// folder per installation, named by the SHA-256 of the canonical bundle path,
// holding `engine.lock` (shared by engines, exclusive for the updater) and
// `installation-pending.json` (present while an update is unverified).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files.h"

namespace zuvo {

inline constexpr std::string_view kUpdateStateFolderUnderHome = "Library/Application Support/Zuvo/Updates";
inline constexpr std::string_view kEngineLockFileName = "engine.lock";
inline constexpr std::string_view kInstallationPendingFileName = "installation-pending.json";

// 64 lower-case hex digits of the path's bytes, exactly as they stand.
Result<std::string> update_state_key(const std::filesystem::path& canonical_bundle);

// HOME is used as it stands: not checked, trimmed or made canonical.
Result<std::filesystem::path> update_state_folder(const std::filesystem::path& home,
                                                  const std::filesystem::path& canonical_bundle);

// Creates the folder and every missing folder above it (0777 under the umask).
Status create_update_state_folder(const std::filesystem::path& folder);

// Opens (creating, never truncating) the folder's `engine.lock` without taking
// a lock. A symbolic link there is refused with "Refusing symlinked update
// lock", whether it is seen before the open or the open itself meets it.
Result<platform::Fd> open_engine_lock(const std::filesystem::path& folder);

// Whether `installation-pending.json` exists (links followed: a dangling link
// does not count). Failures other than absence are errors.
Result<bool> installation_pending(const std::filesystem::path& folder);

}  // namespace zuvo
