/*
 * Writes the files that mark how far a review session has come, and asks whether a host waits on
 * one. A session folder is laid out first; the submission and the preview's authorization are then
 * added to it as separate files. The layout returns a path relative to the workspace, while the
 * other functions use the folder as given, so a caller joins the two first unless it runs in the
 * workspace root.
 */
#include "support/review_sessions.h"

#include <stdexcept>

#include "video/review_handoff/session_files.h"
#include "video/workspace/temp_files.h"

namespace zuvo::testing {
namespace {

// `what` names the file in the exception, so a failed setup tells which of the session's files is
// missing.
void write_or_throw(const Status& written, const std::string& what) {
  if (!written.ok()) throw std::runtime_error("cannot write " + what + ": " + written.error().single_line());
}

}  // namespace

std::string lay_out_review_session(const std::filesystem::path& workspace_root,
                                   const std::filesystem::path& artifacts_dir, const ReviewSessionLayout& layout) {
  TempBuilder builder;
  builder.prefix = "audio-review-session-";
  // The folder has to outlive this function, since the caller gets only its path.
  builder.keep = true;
  auto created = create_temp_dir_in(builder, artifacts_dir);
  if (!created.ok()) throw std::runtime_error("cannot create a session folder: " + created.error().single_line());
  const std::filesystem::path folder = keep_temp_dir(std::move(created).value());
  write_or_throw(write_session_record(folder / kSessionFile, Session{layout.auto_render, layout.review_path,
                                                                     layout.review_url}),
                 "session.json");
  // Purely lexical, so both paths must be given in the same form; a symbolic link in just one of
  // them would change the result.
  return folder.lexically_relative(workspace_root).generic_string();
}

void submit_review_revision(const std::filesystem::path& session_folder, const std::string& revision_path) {
  write_or_throw(write_json_atomic(session_folder / kSubmittedFile, Json{{"review_path", revision_path}}),
                 "submitted.json");
}

void authorize_clean_preview(const std::filesystem::path& session_folder, const std::string& revision_path) {
  // Besides the revision it names, the authorization states what it covers.
  write_or_throw(write_json_atomic(session_folder / kCleanPreviewAuthorizedFile,
                                   Json{{"review_path", revision_path}, {"scope", "validated_clean_preview"}}),
                 "clean-preview-authorized.json");
}

bool host_wait_seen(const std::filesystem::path& session_folder) {
  const auto waiting = is_host_waiting(session_folder);
  return waiting.ok() && *waiting;
}

}  // namespace zuvo::testing
