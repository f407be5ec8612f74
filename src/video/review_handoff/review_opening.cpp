/*
 * Opens a review page in steps that each stop at the first failure. The review, the presentation
 * and the request are checked before any child process starts, so a refused request leaves nothing
 * running. Once the child reports ready, its session path is resolved and the request is recorded
 * in that folder before the ready object goes back to the caller.
 */
#include "video/review_handoff/review_opening.h"

#include "video/audio_review/review_loader.h"
#include "video/engine/engine_context.h"
#include "video/review_handoff/review_triage.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/presentation_file.h"

namespace zuvo {
namespace {

constexpr std::string_view kInvalidReadySession = "invalid ready session";

// The session folder the ready line names: a workspace path inside the artifacts folder.
Result<std::filesystem::path> ready_session_folder(const EngineContext& context, const Json& ready) {
  const std::string session_path = ready.at("session_path").get<std::string>();
  auto folder = resolve_session_folder(context, session_path, kInvalidReadySession);
  // A path outside the artifacts folder already carries this exact message, so only other
  // failures, such as a missing folder, get it added as context; otherwise the text would appear
  // twice.
  if (!folder.ok() && folder.error().message() != kInvalidReadySession) {
    return std::move(folder).error().context(std::string(kInvalidReadySession));
  }
  return folder;
}

}  // namespace

Task<OperationOutcome> open_review_page(SharedContext context, OpenArgs args, ReviewChildLauncher launcher) {
  const Review review = ZUVO_CO_TRY(load_review_for_source(*context, args.review_path));
  const std::string text = ZUVO_CO_TRY(read_presentation_file(*context, args.presentation_path));
  const Json presentation = ZUVO_CO_TRY(parse_json_strict(text));
  ZUVO_CO_TRY(check_open_request(args, review, presentation));
  auto starting = start_review_child(*context, args, launcher);
  auto ready = co_await std::move(starting);
  if (!ready.ok()) co_return std::move(ready).error();
  // The child serves from here on, whatever fails below.
  const auto folder = ZUVO_CO_TRY(ready_session_folder(*context, ready.value()));
  ZUVO_CO_TRY(write_review_authorization(folder / kAuthorizationFile, args));
  co_return OrderedJson(std::move(ready).value());
}

}  // namespace zuvo
