#include "installer_readiness/update_state.h"

#include "platform/file_lock.h"
#include "video/file_stamp.h"

namespace zuvo {
namespace {

constexpr std::string_view kSymlinkedLockMessage = "Refusing symlinked update lock";

Error symlinked_lock_error() { return Error(std::string(kSymlinkedLockMessage), ErrorKind::permission_denied); }

}  // namespace

Result<std::string> update_state_key(const std::filesystem::path& canonical_bundle) {
  return sha256_hex(canonical_bundle.native());
}

Result<std::filesystem::path> update_state_folder(const std::filesystem::path& home,
                                                  const std::filesystem::path& canonical_bundle) {
  const std::string key = ZUVO_TRY(update_state_key(canonical_bundle));
  return home / kUpdateStateFolderUnderHome / key;
}

Status create_update_state_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error::from_error_code(error);
  return {};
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
  return opened;
}

Result<bool> installation_pending(const std::filesystem::path& folder) {
  auto status = platform::status_following_links(folder / kInstallationPendingFileName);
  if (status.ok()) return true;
  if (status.error().kind() == ErrorKind::not_found) return false;
  return std::move(status).error();
}

}  // namespace zuvo
