/*
 * Tests for a session file by asking for its status, so a link whose target is gone counts as
 * absent.
 */
#include "video/review_ui/session_state.h"

#include "platform/files.h"
#include "video/review_handoff/session_files.h"

namespace zuvo {

bool session_file_present(const std::filesystem::path& session_folder, std::string_view name) {
  return platform::status_following_links(session_folder / name).ok();
}

bool is_review_submitted(const std::filesystem::path& session_folder) {
  return session_file_present(session_folder, kSubmittedFile);
}

}  // namespace zuvo
