/*
 * Checks the bytes of both paths without touching the disk; when both are invalid, only the
 * launcher is reported.
 */
#include "pellan/registration_entry.h"

#include "base/text.h"

namespace zuvo::pellan {

Status check_registration_paths(const std::filesystem::path& launcher, const std::filesystem::path& workspace) {
  if (!is_valid_utf8(launcher.native())) return Error("launcher path must be UTF-8", ErrorKind::invalid_input);
  if (!is_valid_utf8(workspace.native())) return Error("workspace path must be UTF-8", ErrorKind::invalid_input);
  return ok_status();
}

}  // namespace zuvo::pellan
