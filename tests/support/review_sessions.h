// Review session folders laid out as the review child and the form submission
// write them (session.json, submitted.json, clean-preview-authorized.json), for
// the tests of the tools that read them.
#pragma once

#include <filesystem>
#include <string>

namespace zuvo::testing {

struct ReviewSessionLayout {
  // The review document the session serves, as the child received it.
  std::string review_path;
  bool auto_render = false;
  std::string review_url = "http://127.0.0.1:49321";
};

// A new "audio-review-session-" folder in `artifacts_dir` holding session.json; its
// path relative to `workspace_root`, components joined by "/".
std::string lay_out_review_session(const std::filesystem::path& workspace_root,
                                   const std::filesystem::path& artifacts_dir, const ReviewSessionLayout& layout);

// submitted.json naming the saved revision, as the submission writes it.
void submit_review_revision(const std::filesystem::path& session_folder, const std::string& revision_path);

// clean-preview-authorized.json, as the resume mode with "--auto-render" writes it.
void authorize_clean_preview(const std::filesystem::path& session_folder, const std::string& revision_path);

// Whether the host-wait probe answers that a host waits (a failed probe counts as no).
bool host_wait_seen(const std::filesystem::path& session_folder);

}  // namespace zuvo::testing
