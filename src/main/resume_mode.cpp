#include "main/resume_mode.h"

#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "video/engine_context.h"
#include "video/review_handoff/clean_preview_worker.h"
#include "video/review_handoff/review_wait.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/review_preparation.h"
#include "video/temp_files.h"

namespace zuvo {
namespace {

// Whether the file is there, links followed; one whose status cannot be read counts as absent.
bool resume_file_present(const std::filesystem::path& path) { return platform::status_following_links(path).ok(); }

}  // namespace

Task<Status> resume_review_page(const EngineContext& context, std::string session, std::string presentation,
                                bool authorize_render) {
  auto reading = wait_audio_review(context, WaitArgs{session, U64(0)});
  auto status = co_await std::move(reading);
  if (!status.ok()) co_return std::move(status).error();
  const Json& result = status.value();
  const auto status_member = result.find("status");
  if (status_member == result.end() || *status_member != "submitted") co_return refusal("review not submitted");

  const auto folder = ZUVO_CO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(session)));
  const Json session_value = ZUVO_CO_TRY(read_session_file_whole(folder, kSessionFile));
  const Session record = ZUVO_CO_TRY(read_record<Session>(session_value));
  const std::filesystem::path authorization = folder / kCleanPreviewAuthorizedFile;
  const auto revision = result.find("review_path");
  if (authorize_render && !resume_file_present(authorization)) {
    ZUVO_CO_TRY(write_json_atomic(authorization,
                                  Json{{"review_path", revision == result.end() ? Json(nullptr) : *revision},
                                       {"scope", kCleanPreviewScope}}));
  }
  const bool auto_render = record.auto_render || resume_file_present(authorization);
  if (revision == result.end() || !revision->is_string()) co_return refusal("missing revision");

  auto opening =
      open_audio_review(folder, context, revision->get<std::string>(), std::move(presentation), true, auto_render);
  co_return co_await std::move(opening);
}

}  // namespace zuvo
