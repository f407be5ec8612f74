// Keeps a bundled engine and an updater apart: inside an application bundle
// the engine holds a shared lock on its installation's `engine.lock` for as
// long as it runs, while an updater takes the same lock exclusively.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"
#include "main/environment.h"
#include "platform/files.h"

namespace zuvo {

// The locked descriptor, or nothing outside a bundle. Dropping it (or calling
// `release`) closes the descriptor, which ends the shared lock.
class UpdateLock {
 public:
  UpdateLock() = default;
  explicit UpdateLock(platform::Fd locked) : descriptor_(std::move(locked)) {}

  bool held() const { return descriptor_.valid(); }
  void release() { descriptor_.reset(); }

 private:
  platform::Fd descriptor_;
};

// The `X.app` three levels above an executable at `X.app/Contents/MacOS/name`;
// looks only at the text, never at the file system.
std::optional<std::filesystem::path> find_app_bundle(const std::filesystem::path& executable);

// "Zuvo is updating; reconnect after it finishes" over the refused lock's error.
Error engine_updating_error(Error lock_refusal);

// Locates the running executable (/proc/self/exe) and reads HOME from the process.
Result<UpdateLock> acquire_update_lock();
// The same guard for a given executable path and environment.
Result<UpdateLock> acquire_update_lock(const std::filesystem::path& executable, const EnvironmentLookup& environment);

}  // namespace zuvo
