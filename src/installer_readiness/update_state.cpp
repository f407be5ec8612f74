/*
 * Keeps the update state of one installed app on disk: a folder named by a hash of the app's
 * canonical path, with two lock files and a marker for an install whose outcome is not yet
 * confirmed. lock_engines_out_for_install takes the engine lock and refuses while the marker
 * exists; write_pending_marker and clear_pending_marker create and remove it without taking a lock
 * themselves. Locking functions return the open descriptor, which the caller must hold for as long
 * as others are to be kept out.
 */
#include "installer_readiness/update_state.h"

#include "platform/file_lock.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

constexpr std::string_view kSymlinkedLockMessage = "Refusing symlinked update lock";
constexpr std::string_view kEnginesRunningMessage =
    "Close Zuvo connections in Claude/Codex and review windows before installing; no processes were stopped";
constexpr std::string_view kCheckRunningMessage = "Another update check is already running";

Error symlinked_lock_error() { return Error(std::string(kSymlinkedLockMessage), ErrorKind::permission_denied); }

std::string pending_marker_text(std::uint64_t previous_build) {
  // The build number is written as a JSON string: 42 gives {"previous_build":"42"}.
  return R"({"previous_build":")" + std::to_string(previous_build) + R"("})";
}

Status write_whole_marker(int fd, std::uint64_t previous_build) {
  ZUVO_TRY(platform::write_all(fd, pending_marker_text(previous_build)));
  return platform::full_flush(fd);
}

}  // namespace

Result<std::string> update_state_key(const std::filesystem::path& canonical_bundle) {
  // Hashes the path's bytes as they are, so two spellings of one location give different keys; the
  // caller must pass the canonical form.
  return sha256_hex(canonical_bundle.native());
}

Result<std::filesystem::path> update_state_folder(const std::filesystem::path& home,
                                                  const std::filesystem::path& canonical_bundle) {
  const std::string key = ZUVO_TRY(update_state_key(canonical_bundle));
  return home / kUpdateStateFolderUnderHome / key;
}

Status create_update_state_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists is no error, so repeated calls succeed.
  std::filesystem::create_directories(folder, error);
  if (error) return Error::from_error_code(error);
  return {};
}

Result<std::filesystem::path> update_state_dir(const std::filesystem::path& home, const std::filesystem::path& app) {
  // Resolved first so that an app reached through a link shares its folder, and therefore its
  // locks, with the app reached directly.
  const auto canonical_app = ZUVO_TRY(platform::canonical_path(app));
  auto folder = ZUVO_TRY(update_state_folder(home, canonical_app));
  ZUVO_TRY(create_update_state_folder(folder));
  return folder;
}

Result<platform::Fd> open_engine_lock(const std::filesystem::path& folder) {
  const auto lock_path = folder / kEngineLockFileName;
  // Any failure to read the status (most often: no file yet) lets the open decide.
  if (auto status = platform::status_of_link(lock_path);
      status.ok() && status->type == platform::FileType::symlink) {
    return symlinked_lock_error();
  }
  // O_NOFOLLOW closes the gap between that look and the open.
  auto opened = platform::open_lock_file(lock_path);
  if (!opened.ok() && platform::is_symlink_refusal(opened.error())) return symlinked_lock_error();
  // The file is only opened here; taking the lock is left to the caller.
  return opened;
}

Result<bool> installation_pending(const std::filesystem::path& folder) {
  auto status = platform::status_following_links(folder / kInstallationPendingFileName);
  if (status.ok()) return true;
  // Only a definite "not found" means no install is pending. Other failures, such as denied
  // access, are passed on instead of being read as a no.
  if (status.error().kind() == ErrorKind::not_found) return false;
  return std::move(status).error();
}

Result<platform::Fd> lock_engines_out_for_install(const std::filesystem::path& folder) {
  platform::Fd lock_file = ZUVO_TRY(open_engine_lock(folder));
  // Tries once and does not wait; on refusal the descriptor is closed on return and the original
  // error is kept under the message.
  if (auto locked = platform::try_lock_file(lock_file.get(), platform::LockKind::exclusive); !locked.ok()) {
    return std::move(locked).error().context(std::string(kEnginesRunningMessage));
  }
  // Looked at under the exclusive lock: no engine or other installer can be between its steps.
  if (ZUVO_TRY(installation_pending(folder))) return Error(std::string(kUnverifiedOutcomeMessage));
  return lock_file;
}

Status write_pending_marker(const std::filesystem::path& folder, std::uint64_t previous_build) {
  const auto marker = folder / kInstallationPendingFileName;
  // Exclusive creation fails if a marker is already there, so the record of an earlier unconfirmed
  // install is not overwritten.
  platform::Fd file = ZUVO_TRY(platform::create_exclusive(marker, 0666));
  // A half-written marker has to go, because installation_pending looks only at whether the file
  // exists and would block later installs.
  if (auto written = write_whole_marker(file.get(), previous_build); !written.ok()) {
    file.reset();
    // Only the file this call created, which no install has relied on yet.
    (void)platform::remove_file(marker);
    return written;
  }
  file.reset();
  // The contents were flushed before; syncing the folder makes the new directory entry last
  // through a crash as well.
  return platform::sync_directory(folder);
}

Status clear_pending_marker(const std::filesystem::path& folder) {
  ZUVO_TRY(platform::remove_file(folder / kInstallationPendingFileName));
  // Without this sync a crash could bring the removed marker back and block the next install.
  return platform::sync_directory(folder);
}

Result<platform::Fd> open_check_lock(const std::filesystem::path& folder) {
  return platform::open_lock_file(folder / kCheckLockFileName);
}

Error check_already_running_error(Error lock_refusal) {
  return std::move(lock_refusal).context(std::string(kCheckRunningMessage));
}

// Uses the check lock and not the engine lock, so a running check does not shut engines out.
Result<platform::Fd> lock_update_check(const std::filesystem::path& folder) {
  platform::Fd lock_file = ZUVO_TRY(open_check_lock(folder));
  if (auto locked = platform::try_lock_file(lock_file.get(), platform::LockKind::exclusive); !locked.ok()) {
    return check_already_running_error(std::move(locked).error());
  }
  return lock_file;
}

}  // namespace zuvo
