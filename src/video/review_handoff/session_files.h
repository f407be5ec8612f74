// The review session folder: the records its participants write once and read
// back, the one file that is replaced (progress.json), the bounded reader of the
// wait, the host-wait probe and the check of a reported result.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "video/args/open_args.h"
#include "video/args/review_handoff_args.h"

namespace zuvo {

struct EngineContext;

// session.json, written by the review child before its ready line.
struct Session {
  bool auto_render = false;
  // The review document path exactly as the review child received it.
  std::string review_path;
  // http://127.0.0.1:<port>, no trailing slash.
  std::string review_url;

  static constexpr std::string_view record_name = "Session";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{field("auto_render", &Session::auto_render, ""),
                      field("review_path", &Session::review_path, ""),
                      field("review_url", &Session::review_url, "")};
  }
};

inline constexpr std::size_t kMaxSessionFileBytes = 2'000'000;

inline constexpr std::string_view kSessionFile = "session.json";
inline constexpr std::string_view kAuthorizationFile = "authorization.json";
inline constexpr std::string_view kSubmittedFile = "submitted.json";
inline constexpr std::string_view kCleanPreviewAuthorizedFile = "clean-preview-authorized.json";
inline constexpr std::string_view kHostReceivedFile = "host-received.json";
inline constexpr std::string_view kProgressFile = "progress.json";
inline constexpr std::string_view kHostWaitLock = "host-wait.lock";
inline constexpr std::string_view kProgressLock = "progress.lock";
inline constexpr std::string_view kContinuationLock = "continuation.lock";
// Why the clean-preview worker stopped: the first failure recorded.
inline constexpr std::string_view kContinuationErrorFile = "continuation-error.json";

// "received.json", "ready.json", ...: the write-once record of one stage.
std::string stage_file_name(ProgressStage stage);

// The session path checked by the workspace path rule, joined to the root and made
// canonical (the system error when missing); a folder outside the canonical artifacts
// folder is refused with `outside_message`, which depends on the caller.
Result<std::filesystem::path> resolve_session_folder(const EngineContext& context, std::string_view session_path,
                                                     std::string_view outside_message);

// Whether anything is at `path` (a link counts); errors other than absence pass up.
Result<bool> session_entry_exists(const std::filesystem::path& path);

// Failures recorded after the first never replace it: each goes to the next free name of
// continuation-error.json (number 1), continuation-error-2.json, continuation-error-3.json,
// ..., so the last of the unbroken row is the latest failure.
std::string continuation_error_file_name(std::size_t number);
// `record` under the first of those names that is free.
Status write_continuation_error(const std::filesystem::path& session_folder, const Json& record);

// Compact, in declaration order, to a new file: the target is never replaced.
Status write_progress_record(const std::filesystem::path& target, const ProgressArgs& record);
Status write_session_record(const std::filesystem::path& target, const Session& record);
// authorization.json: the opening request as given, an audit record.
Status write_review_authorization(const std::filesystem::path& target, const OpenArgs& record);

// progress.json, the one file of a session that is replaced: the latest accepted report.
Status replace_progress_file(const std::filesystem::path& session_folder, const ProgressArgs& record);

// A file of the canonical session folder, at most 2,000,000 bytes and lying inside
// the folder after links are resolved ("invalid session file"), parsed strictly.
Result<Json> read_session_file(const std::filesystem::path& session_folder, std::string_view name);

// A file of the session folder read whole and parsed strictly, for the readers that
// take the files as their writers made them.
Result<Json> read_session_file_whole(const std::filesystem::path& session_folder, std::string_view name);

// True while a wait holds its shared lock on host-wait.lock; false when the lock
// file cannot be examined (never waited) or nobody holds it.
Result<bool> is_host_waiting(const std::filesystem::path& session_folder);

// A reported result: a nonempty regular file inside the artifacts folder, named
// ".mp4" or ".mov" exactly. Gives its canonical path.
Result<std::filesystem::path> check_review_result(const EngineContext& context, std::string_view result_path);

}  // namespace zuvo
