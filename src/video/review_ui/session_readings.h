// What the submitted page reads from a review session's files: the progress record,
// why a render stopped and whether the chat is waiting. Nothing here fails: a missing,
// unreadable or malformed file reads as a stage not reached.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "video/args/review_handoff_args.h"
#include "video/review_handoff/session_files.h"

namespace zuvo {

// progress.json as its writers make it; none when the text is not such a record.
std::optional<ProgressArgs> parse_progress_text(std::string_view text);
// Any JSON text; none when malformed.
std::optional<Json> parse_json_text(std::string_view text);
// The "error" member of an object when it is text.
std::optional<std::string> json_error_member(const Json& value);

// The line of the status chain that the session's files reach.
std::string submission_status_text(const std::filesystem::path& session_folder, bool auto_render);
// The error text of the latest error record (continuation-error.json, or the last of the
// numbered ones after it), when the file is UTF-8 JSON with a text "error".
std::optional<std::string> continuation_error_text(const std::filesystem::path& session_folder);
// The chat status line: the host's receipt, else the host-wait probe.
std::string chat_status_text(const std::filesystem::path& session_folder);

}  // namespace zuvo
