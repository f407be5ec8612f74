/*
 * Names, reads and writes the files through which the parties to a review session communicate.
 * Workspace paths given as text are checked as relative, resolved to their canonical form and only
 * then tested against the artifacts folder. Records go to new names and are not overwritten,
 * except progress.json, which is replaced through a flushed temporary file. One reader limits size
 * and location, the other returns a record in full for comparison, and a lock probe tells whether
 * a host is waiting.
 */
#include "video/review_handoff/session_files.h"

#include <limits>
#include <string>
#include <variant>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "video/engine/engine_context.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {

// The stage's word is part of the on-disk format: renaming it would hide the records of existing
// sessions.
std::string stage_file_name(ProgressStage stage) { return std::string(enum_word(stage)) + ".json"; }

Result<std::filesystem::path> resolve_session_folder(const EngineContext& context, std::string_view session_path,
                                                     std::string_view outside_message) {
  // Must come before the join: with std::filesystem an absolute right-hand path would replace the
  // workspace root.
  ZUVO_TRY(check_relative_path(session_path));
  auto folder = ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(session_path)));
  // Tested on the canonical path, so a link inside the artifacts folder that leads out of it is
  // refused.
  if (!is_inside_folder(context.artifacts_dir, folder)) return refusal(outside_message);
  return folder;
}

Result<bool> session_entry_exists(const std::filesystem::path& path) {
  auto status = platform::status_of_link(path);
  if (status.ok()) return true;
  if (status.error().kind() == ErrorKind::not_found) return false;
  return std::move(status).error();
}

std::string continuation_error_file_name(std::size_t number) {
  if (number <= 1) return std::string(kContinuationErrorFile);
  return "continuation-error-" + std::to_string(number) + ".json";
}

Status write_continuation_error(const std::filesystem::path& session_folder, const Json& record) {
  // The no-clobber move decides: a name another writer took meanwhile sends this one on.
  for (std::size_t number = 1;; ++number) {
    auto written = write_json_atomic(session_folder / continuation_error_file_name(number), record);
    // Only a taken name moves on to the next number; success or another error ends the loop. With
    // the first two names in use, the third attempt writes continuation-error-3.json.
    if (written.ok() || written.error().kind() != ErrorKind::already_exists) return written;
  }
}

Status write_progress_record(const std::filesystem::path& target, const ProgressArgs& record) {
  return write_json_atomic(target, write_record(record));
}

Status write_session_record(const std::filesystem::path& target, const Session& record) {
  return write_json_atomic(target, write_record(record));
}

Status write_review_authorization(const std::filesystem::path& target, const OpenArgs& record) {
  return write_json_atomic(target, write_record(record));
}

Status replace_progress_file(const std::filesystem::path& session_folder, const ProgressArgs& record) {
  TempFile file = ZUVO_TRY(create_temp_file_with(TempBuilder{}, session_folder));
  if (auto wrote = platform::write_all(file.fd(), to_compact_json(write_record(record))); !wrote.ok()) {
    return path_error(std::move(wrote).error(), file.path());
  }
  // Flushed before the replacement, so progress.json does not come to name contents that have yet
  // to reach storage.
  ZUVO_TRY(platform::full_flush(file.fd()));
  auto replaced = persist_temp_file_replacing(std::move(file), session_folder / kProgressFile);
  if (auto* failed = std::get_if<PersistError>(&replaced)) return std::move(*failed).into_error();
  return {};
}

Result<Json> read_session_file(const std::filesystem::path& session_folder, std::string_view name) {
  const auto file = ZUVO_TRY(platform::canonical_path(session_folder / name));
  // Works only if session_folder is already canonical, since the resolved file is compared with
  // it.
  if (!is_inside_folder(session_folder, file)) return refusal("invalid session file");
  const std::string text = ZUVO_TRY(read_file_capped(file, kMaxSessionFileBytes, "invalid session file"));
  return parse_json_strict(text);
}

Result<Json> read_session_file_whole(const std::filesystem::path& session_folder, std::string_view name) {
  const platform::Fd file = ZUVO_TRY(platform::open_read_only(session_folder / name));
  const std::string text = ZUVO_TRY(platform::read_up_to(file.get(), std::numeric_limits<std::size_t>::max()));
  return parse_json_strict(text);
}

Result<bool> is_host_waiting(const std::filesystem::path& session_folder) {
  const auto lock_path = session_folder / kHostWaitLock;
  if (!platform::status_following_links(lock_path).ok()) return false;
  const platform::Fd lock = ZUVO_TRY(platform::open_existing_lock_file(lock_path));
  // An exclusive lock cannot be had while a shared one is held, so would_block means at least one
  // wait is in progress. Other errors are passed up rather than read as nobody waiting.
  auto probed = platform::try_lock_file(lock.get(), platform::LockKind::exclusive);
  if (probed.ok()) return false;  // nobody waits; closing the file ends the probe's lock
  if (probed.error().kind() == ErrorKind::would_block) return true;
  return std::move(probed).error();
}

Result<std::filesystem::path> check_review_result(const EngineContext& context, std::string_view result_path) {
  ZUVO_TRY(check_relative_path(result_path));
  auto result = ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(result_path)));
  const auto status = platform::status_following_links(result);
  if (!is_inside_folder(context.artifacts_dir, result) || !status.ok() ||
      status->type != platform::FileType::regular || status->size_bytes == 0) {
    return refusal("result must be a nonempty artifact file");
  }
  // The name comes from the canonical path, so the extension judged is that of the file itself and
  // not of a link to it.
  const std::string name = result.filename().native();
  const auto extension = path_extension(name);
  if (!extension || (*extension != "mp4" && *extension != "mov")) return refusal("result must be MP4 or MOV");
  return result;
}

}  // namespace zuvo
