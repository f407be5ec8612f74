// The reviewed video offered at "/result" once the session reports it ready, sent as a
// download on a thread of its own under the response limit.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"
#include "platform/files.h"
#include "video/review_ui/review_http.h"

namespace zuvo {

struct EngineContext;

// The result named by the session's ready.json, checked as a reported result and opened
// without following a final link: "no session" without a session, "no result" when the
// record names no output, or the failure of reading, parsing, checking or opening.
Result<platform::Fd> find_review_result(const std::optional<std::filesystem::path>& session_folder,
                                        const EngineContext& context);

// Takes a response slot and starts the download thread; with every slot taken, answers
// 503 "Too many active downloads; retry shortly". An error when the thread cannot start
// (the request then goes unanswered).
Status start_result_download(const ReviewRequest& request, platform::Fd file);

// The download thread's body: 200 with only Content-Disposition "attachment" and the file's
// length from the open descriptor (close-delimited when it cannot be read), then the slot back.
void respond_with_attachment(const ReviewRequest& request, platform::Fd file);

}  // namespace zuvo
