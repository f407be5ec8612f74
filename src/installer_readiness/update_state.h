// The update state folder that the engine and the setup helper share: one
// folder per installation, named by the SHA-256 of the canonical bundle path,
// holding `engine.lock` (shared by engines, exclusive for the installer),
// `installation-pending.json` (present while an install is unverified) and
// `check.lock` (one update check at a time). Both programs use this module
// alone, so they never disagree on a key, a lock or a marker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files.h"

namespace zuvo {

inline constexpr std::string_view kUpdateStateFolderUnderHome = "Library/Application Support/Zuvo/Updates";
inline constexpr std::string_view kEngineLockFileName = "engine.lock";
inline constexpr std::string_view kInstallationPendingFileName = "installation-pending.json";
inline constexpr std::string_view kCheckLockFileName = "check.lock";

// Refused by the engine's start-up and by the installer alike.
inline constexpr std::string_view kUnverifiedOutcomeMessage =
    "An earlier update has an unverified outcome. Preserve the update logs and finish recovery before starting Zuvo";

// 64 lower-case hex digits of the path's bytes, exactly as they stand.
Result<std::string> update_state_key(const std::filesystem::path& canonical_bundle);

// HOME is used as it stands: not checked, trimmed or made canonical.
Result<std::filesystem::path> update_state_folder(const std::filesystem::path& home,
                                                  const std::filesystem::path& canonical_bundle);

// Creates the folder and every missing folder above it (0777 under the umask).
Status create_update_state_folder(const std::filesystem::path& folder);

// The installation's folder, created: the app folder made canonical (links
// resolved), keyed and placed under HOME. Failures are the system error.
Result<std::filesystem::path> update_state_dir(const std::filesystem::path& home, const std::filesystem::path& app);

// Opens (creating, never truncating) the folder's `engine.lock` without taking
// a lock. A symbolic link there is refused with "Refusing symlinked update
// lock", whether it is seen before the open or the open itself meets it.
// Close-on-exec, so no program started later keeps the lock alive.
Result<platform::Fd> open_engine_lock(const std::filesystem::path& folder);

// Whether `installation-pending.json` exists (links followed: a dangling link
// does not count). Failures other than absence are errors.
Result<bool> installation_pending(const std::filesystem::path& folder);

// The install side: `engine.lock` locked exclusively without waiting, then no
// pending marker. A running engine gives "Close Zuvo connections in
// Claude/Codex and review windows before installing; no processes were
// stopped" over the system error; a marker the unverified-outcome message.
// The lock lasts until the descriptor is closed.
Result<platform::Fd> lock_engines_out_for_install(const std::filesystem::path& folder);

// Records the install about to run: `installation-pending.json` created
// exclusively (anything at that name, a link included, is the exists error)
// holding {"previous_build":"N"} without a line feed, flushed to storage, and
// the folder's entry flushed after it. A marker this call created but could
// not complete is removed again.
Status write_pending_marker(const std::filesystem::path& folder, std::uint64_t previous_build);

// Removes the marker of a verified install and flushes the folder's entry.
Status clear_pending_marker(const std::filesystem::path& folder);

// Opens (creating, never truncating) the folder's `check.lock`, close-on-exec.
// A symbolic link there is refused with the system error, not followed.
Result<platform::Fd> open_check_lock(const std::filesystem::path& folder);

// "Another update check is already running" over the refused lock's error.
Error check_already_running_error(Error lock_refusal);

// `check.lock` opened and locked exclusively without waiting, for the whole
// run of one update check.
Result<platform::Fd> lock_update_check(const std::filesystem::path& folder);

}  // namespace zuvo
