/*
 * Reopens the review page of a submitted session. A status read supplies both the gate and the
 * revision path, the session folder supplies the stored record and the authorization file, and the
 * page then opens with a render flag worked out from those two. A failed step ends the run, so
 * nothing is written for a session that was not submitted or whose record cannot be read.
 */
#include "main/resume_mode.h"

#include <filesystem>
#include <optional>

#include "video/engine/engine_context.h"
#include "video/review_handoff/clean_preview_worker.h"
#include "video/review_handoff/review_wait.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/review_preparation.h"
#include "video/review_ui/session_state.h"
#include "video/workspace/temp_files.h"

namespace zuvo {

Task<Status> resume_review_page(const EngineContext& context, std::string session, std::string presentation,
                                bool authorize_render) {
  // Named before the co_await because g++ 12 mishandles a braced temporary inside such an
  // expression.
  auto reading = wait_audio_review(context, WaitArgs{session, U64(0)});
  auto status = co_await std::move(reading);
  if (!status.ok()) co_return std::move(status).error();
  const Json& result = status.value();
  const auto status_member = result.find("status");
  if (status_member == result.end() || *status_member != "submitted") co_return refusal("review not submitted");

  // The wait above refuses a session outside the artifacts folder with this same text.
  const auto folder = ZUVO_CO_TRY(resolve_session_folder(context, session, "session must be a workspace artifact"));
  const Json session_value = ZUVO_CO_TRY(read_session_file_whole(folder, kSessionFile));
  const Session record = ZUVO_CO_TRY(read_record<Session>(session_value));
  const std::filesystem::path authorization = folder / kCleanPreviewAuthorizedFile;
  const auto revision = result.find("review_path");
  // An authorization already in the folder is left as it stands, even if it names another
  // revision.
  if (authorize_render && !session_file_present(folder, kCleanPreviewAuthorizedFile)) {
    ZUVO_CO_TRY(write_json_atomic(authorization,
                                  Json{{"review_path", revision == result.end() ? Json(nullptr) : *revision},
                                       {"scope", kCleanPreviewScope}}));
  }
  // The file is looked for again after the possible write, so a fresh authorization counts. One
  // left by an earlier run also turns rendering on, even when this call did not ask for it.
  const bool auto_render = record.auto_render || session_file_present(folder, kCleanPreviewAuthorizedFile);
  if (revision == result.end() || !revision->is_string()) co_return refusal("missing revision");

  auto opening =
      open_audio_review(folder, context, revision->get<std::string>(), std::move(presentation), true, auto_render);
  co_return co_await std::move(opening);
}

}  // namespace zuvo
