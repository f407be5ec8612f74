/*
 * Reports whether a session has a submission yet, by watching for its file until a deadline. The
 * session record is read and the rendering owner settled before the first look, so a broken
 * session fails at once rather than after the wait. When the file appears, the revision it names
 * is loaded and must descend from the session's own review before its paths, removal intents and
 * next action are returned. Pending and submitted are both ordinary results, told apart by their
 * status field.
 */
#include "video/review_handoff/review_wait.h"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "video/audio_review/review_loader.h"
#include "video/engine/engine_context.h"
#include "video/review_handoff/session_files.h"

namespace zuvo {
namespace {

constexpr auto kSubmissionPoll = std::chrono::milliseconds(200);

constexpr std::string_view kPendingNextAction =
    "Repeat video_wait_audio_review while the user reviews. If interrupted, resume with this session_path. This "
    "does not wake a stopped agent.";
constexpr std::string_view kHostNextAction =
    "Validate exact selected speech boundaries; render from original input_path with this review_path (review "
    "selections use review_input_path clock), then validate before export. Submission is not speech validation.";
constexpr std::string_view kWorkerNextAction =
    "The local worker owns validation and clean 1x rendering. Do not start a second render. Inspect session "
    "progress and final validation; this is not the fully styled final.";

// The submitted revision, loaded and checked against the review the session serves.
Result<Json> submitted_review_status(const EngineContext& context, const std::filesystem::path& folder,
                                     const Session& session, const std::string& session_path, bool worker_owned) {
  const Json submitted = ZUVO_TRY(read_session_file(folder, kSubmittedFile));
  const auto named = submitted.is_object() ? submitted.find("review_path") : submitted.end();
  if (named == submitted.end() || !named->is_string()) return refusal("missing submitted review");
  const std::string review_path = named->get<std::string>();
  const Review revision = ZUVO_TRY(load_review_for_source(context, review_path));
  // The parent must be the very path the session stores, so a submission naming a revision of some
  // other review, or one with no parent, is refused.
  if (!revision.parent_review || *revision.parent_review != session.review_path) {
    return refusal("submission belongs to another review");
  }
  // With a baseline source, input_path is the file to render from while review_input_path stays
  // the revision's own file, whose clock the selections use. Without one the two are equal.
  const std::string& input_path =
      revision.baseline_source ? revision.baseline_source->input_path : revision.input_path;
  return Json{{"status", "submitted"},
              {"session_path", session_path},
              {"review_path", review_path},
              {"input_path", input_path},
              {"review_input_path", revision.input_path},
              {"removal_intents", removal_intent_json(revision.removal_intents)},
              {"execution_owner", worker_owned ? kWorkerExecutionOwner : kHostExecutionOwner},
              {"next_action", worker_owned ? kWorkerNextAction : kHostNextAction}};
}

}  // namespace

Task<Result<Json>> wait_audio_review(const EngineContext& context, WaitArgs args) {
  if (args.wait_seconds > kMaxWaitSeconds) co_return refusal("wait_seconds must be 0..30");
  const auto folder =
      ZUVO_CO_TRY(resolve_session_folder(context, args.session_path, "session must be a workspace artifact"));
  const Json session_value = ZUVO_CO_TRY(read_session_file(folder, kSessionFile));
  const Session session = ZUVO_CO_TRY(read_record<Session>(session_value));
  // Decided once, before waiting: authorisation may come later, but never goes.
  const bool worker_owned =
      session.auto_render || ZUVO_CO_TRY(session_entry_exists(folder / kCleanPreviewAuthorizedFile));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(args.wait_seconds.value);
  asio::steady_timer poll(co_await asio::this_coro::executor);
  // The file is looked for before the deadline is tested, so a submission already there is
  // returned even with a wait of 0. After the last sleep there is one more look, and a wait can
  // therefore run about 200 ms past its deadline.
  while (!ZUVO_CO_TRY(session_entry_exists(folder / kSubmittedFile))) {
    if (std::chrono::steady_clock::now() >= deadline) {
      co_return Json{{"status", "pending"},
                     {"session_path", args.session_path},
                     {"review_url", session.review_url},
                     {"next_action", kPendingNextAction}};
    }
    poll.expires_after(kSubmissionPoll);
    // Suspends only this coroutine, so other work on the same executor can run between looks.
    co_await poll.async_wait(asio::use_awaitable);
  }
  co_return submitted_review_status(context, folder, session, args.session_path, worker_owned);
}

}  // namespace zuvo
