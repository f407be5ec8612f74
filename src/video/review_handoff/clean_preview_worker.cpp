/*
 * Carries out one attempt to turn a submitted review into a validated cut and a playback copy,
 * leaving its trail in the session folder. run_worker checks authorization, takes the continuation
 * lock and looks for a terminal stage before run_attempt starts; that order keeps two workers from
 * rendering the same session. Inside the attempt, begin_attempt creates the folder, render_attempt
 * does the work, and either "ready" is reported or record_attempt_failure writes the error.
 * Failures travel as values in WorkerOutcome, whose flag tells continue_review how much of the
 * recording is still to be done.
 */
#include "video/review_handoff/clean_preview_worker.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

#include "base/json.h"
#include "platform/file_lock.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/engine/engine_context.h"
#include "video/engine/tool_result.h"
#include "video/playback/prepare_playback.h"
#include "video/review_cut/render_cut.h"
#include "video/review_handoff/review_progress.h"
#include "video/review_handoff/review_wait.h"
#include "video/review_handoff/session_files.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkerSessionOutside = "session outside artifacts";
constexpr std::uint16_t kCleanPreviewFadeMs = 5;

// A failed cut goes through tool_result just like a finished one, so the caller has to look inside
// the JSON for failure; read_cut_result does that. `context.performance` is dereferenced on both
// paths and must be set.
Task<Result<Json>> product_cut(const EngineContext& context, RenderCutArgs args) {
  auto cutting = render_cut(context, std::move(args));
  auto cut = co_await std::move(cutting);
  const OperationOutcome outcome = cut.ok() ? OperationOutcome(OrderedJson(std::move(cut).value()))
                                            : OperationOutcome(std::move(cut).error());
  co_return tool_result(*context.performance, outcome);
}

// The two strings are taken by value so that the coroutine frame keeps them alive while the
// preparation is suspended; `context` is only referred to and must outlive the task.
Task<Result<Json>> product_playback(const EngineContext& context, std::string input_path, std::string output_name) {
  auto preparing = prepare_playback(context, input_path, output_name);
  co_return co_await std::move(preparing);
}

// The session folder and whether this session may be rendered without the host.
struct WorkerSession {
  fs::path folder;
  bool authorized = false;
};

// A failing continue_review run reads the session twice, once in run_worker and again in
// record_continuation_failure, so the second decision rests on the authorization as it stands by
// then.
Result<WorkerSession> read_worker_session(const EngineContext& context, std::string_view session_path) {
  WorkerSession session;
  session.folder = ZUVO_TRY(resolve_session_folder(context, session_path, kWorkerSessionOutside));
  const Json value = ZUVO_TRY(read_session_file_whole(session.folder, kSessionFile));
  const Session record = ZUVO_TRY(read_record<Session>(value));
  // Either source is enough. With auto_render set the file is not looked for at all, so a lookup
  // error can only fail a session whose record lacks the flag.
  session.authorized =
      record.auto_render || ZUVO_TRY(session_entry_exists(session.folder / kCleanPreviewAuthorizedFile));
  return session;
}

// Only the presence of a stage file counts; its content is not read. A lookup that fails is passed
// up instead of being taken for "not terminal", which would let a finished session be rendered
// again.
Result<bool> is_session_terminal(const fs::path& folder) {
  if (ZUVO_TRY(session_entry_exists(folder / stage_file_name(ProgressStage::ready)))) return true;
  return session_entry_exists(folder / stage_file_name(ProgressStage::failed));
}

// Held until the worker returns; closing the descriptor releases it.
Result<platform::Fd> take_continuation_lock(const fs::path& folder) {
  // A lock file that cannot be opened gets the same text as a lock that is held, so the message
  // does not tell the two apart. continue_review goes by the error kind instead.
  auto opened = platform::open_lock_file(folder / kContinuationLock);
  if (!opened.ok()) return std::move(opened).error().context(std::string(kContinuationBusyMessage));
  platform::Fd lock = std::move(opened).value();
  if (auto locked = platform::try_lock_file(lock.get(), platform::LockKind::exclusive); !locked.ok()) {
    return std::move(locked).error().context(std::string(kContinuationBusyMessage));
  }
  // The caller has to keep this value in a variable for as long as it needs the lock; a discarded
  // result would release it at once.
  return lock;
}

// Through the same recorder as the host's reports, under progress.lock.
Task<Status> report_stage(const EngineContext& context, std::string session_path, std::string review_path,
                          ProgressStage stage, std::optional<std::string> output_path = std::nullopt) {
  // The recorder's result value is dropped, as callers need only success or failure. Of the calls
  // here, only the one for "ready" passes an output path.
  ProgressArgs report{std::move(session_path), std::move(review_path), stage, std::move(output_path)};
  auto reporting = acknowledge_audio_review(context, std::move(report));
  auto reported = co_await std::move(reporting);
  if (!reported.ok()) co_return std::move(reported).error();
  co_return Status{};
}

// When the attempt started, on both clocks.
struct AttemptStart {
  // The steady clock measures the duration, so a change of the wall clock during a render cannot
  // distort it; the UTC value only says when the attempt began.
  std::chrono::steady_clock::time_point steady;
  std::int64_t utc_seconds = 0;
};

Result<AttemptStart> note_attempt_start() {
  AttemptStart start;
  start.steady = std::chrono::steady_clock::now();
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // This stops the attempt before render_attempt runs, so no timing.json is written for it.
  if (since_epoch.count() < 0) return Error("system clock is before the Unix epoch");
  // The cast drops the fraction: 12.9 seconds since the epoch is stored as 12.
  start.utc_seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return start;
}

// `passed` says whether render_attempt delivered a copy. It is written before "ready" is reported,
// so true does not prove that the stage was recorded.
Json attempt_timing(const AttemptStart& start, bool passed) {
  const auto now = std::chrono::steady_clock::now();
  // The monotonic clock never runs back; a difference it cannot give counts as none.
  const double elapsed = now < start.steady ? 0.0 : std::chrono::duration<double>(now - start.steady).count();
  return Json{{"elapsed_seconds", finite_or_null(elapsed)},
              {"passed", passed},
              {"scope", kAttemptTimingScope},
              {"started_utc_seconds", start.utc_seconds}};
}

// What steps "validating" to the playback copy need.
struct Attempt {
  std::string session_path;
  std::string review_path;
  // The attempt folder's name, which also starts the output names: "review-run-AbC123" leads to
  // "review-run-AbC123-master.mov" and "review-run-AbC123-clean-review.mp4".
  std::string id;
  fs::path folder;
  // The whole status object from begin_attempt; render_attempt takes the original recording's
  // `input_path` from it.
  Json status;
};

// The render's outcome in the tool-result form: the first text, the error flag, the JSON.
Result<Json> read_cut_result(const Json& result) {
  // Stays null when the result is no object or its content is absent, no array or empty; all of
  // these end as "missing render result". Later content entries are ignored.
  const Json* first = nullptr;
  if (result.is_object()) {
    const auto content = result.find("content");
    if (content != result.end() && content->is_array() && !content->empty()) first = &(*content)[0];
  }
  const auto text = first ? json_text_member(*first, "text") : std::nullopt;
  if (!text) return Error("missing render result");
  const auto flagged = result.find("isError");
  // The text is required before the flag is looked at, because it becomes the error message. A
  // flag that is absent or not a boolean counts as success, and the text must then parse as JSON.
  if (flagged != result.end() && flagged->is_boolean() && flagged->get<bool>()) return Error(*text);
  return parse_json(*text);
}

// "validating" through the playback copy; gives the copy's output path.
Task<Result<std::string>> render_attempt(const EngineContext& context, const Attempt& attempt,
                                         const CleanPreviewOperations& operations) {
  auto validating = report_stage(context, attempt.session_path, attempt.review_path, ProgressStage::validating);
  // A stage that cannot be recorded ends the attempt, so the cut does not start unannounced.
  if (Status done = co_await std::move(validating); !done.ok()) co_return std::move(done).error();
  const auto input_path = json_text_member(attempt.status, "input_path");
  if (!input_path) co_return Error("missing original source");

  auto cutting = operations.render_cut(context, clean_preview_cut_args(*input_path, attempt.review_path, attempt.id));
  auto called = co_await std::move(cutting);
  // This catches only a failure of the call itself. A cut that ran and failed arrives as a result
  // with the error flag and is turned into an error by read_cut_result below.
  if (!called.ok()) co_return std::move(called).error();
  const Json render = ZUVO_CO_TRY(read_cut_result(called.value()));
  const auto validation = json_text_member(render, "speech_validation");
  // The whole string must match: "retained_words_passed" without its second half is refused, as is
  // a missing member. The check comes before render.json is written, so a refused render leaves no
  // such file in the attempt folder.
  if (!validation || (*validation != kRetainedWordsPassed && *validation != kHumanSelectionsPassed)) {
    co_return Error(std::string(kUnvalidatedSpeechMessage));
  }
  ZUVO_CO_TRY(write_json_atomic(attempt.folder / "render.json", render));
  // Reported once the cut is finished and accepted, so what remains during this stage is the
  // playback copy.
  auto rendering = report_stage(context, attempt.session_path, attempt.review_path, ProgressStage::rendering);
  if (Status done = co_await std::move(rendering); !done.ok()) co_return std::move(done).error();

  // The path comes from the render's own result and is not rebuilt from the attempt ID, so the
  // copy is made from the file the render names.
  const auto master = json_text_member(render, "output_path");
  if (!master) co_return Error("missing master");
  auto preparing = operations.prepare_playback(context, *master, attempt.id + "-clean-review.mp4");
  auto playback = co_await std::move(preparing);
  if (!playback.ok()) co_return std::move(playback).error();
  // Saved before its output path is checked, so a result without one can still be read in the
  // attempt folder.
  ZUVO_CO_TRY(write_json_atomic(attempt.folder / "playback.json", playback.value()));
  const auto copy = json_text_member(playback.value(), "output_path");
  if (!copy) co_return Error("missing playback");
  co_return *copy;
}

// How a run of the worker ended, and whether it recorded its failure's error in the session.
struct WorkerOutcome {
  Status status;
  // True once the session's error record is written, even if reporting the "failed" stage then
  // went wrong; continue_review then adds failed.json without a second error record.
  bool error_recorded = false;
};

// error.json, the session's error record with the attempt, then the "failed" stage; the
// first of these that fails replaces the attempt's failure. An earlier attempt's record
// stays as it is: this one goes under the next free name.
Task<WorkerOutcome> record_attempt_failure(const EngineContext& context, const Attempt& attempt,
                                           const fs::path& session, Error failure) {
  // Taken once, before `failure` is moved away, so error.json and the session's record carry the
  // same text.
  const std::string chain = failure.single_line();
  if (auto wrote = write_json_atomic(attempt.folder / "error.json", Json{{"error", chain}}); !wrote.ok()) {
    // The outcome now carries the write error, and the false flag leaves it to continue_review to
    // put that error into the session.
    co_return WorkerOutcome{std::move(wrote).error(), false};
  }
  if (auto recorded = write_continuation_error(
          session, Json{{"attempt", workspace_display_path(context.workspace_root, attempt.folder)}, {"error", chain}});
      !recorded.ok()) {
    co_return WorkerOutcome{std::move(recorded).error(), false};
  }
  auto failing = report_stage(context, attempt.session_path, attempt.review_path, ProgressStage::failed);
  if (Status done = co_await std::move(failing); !done.ok()) co_return WorkerOutcome{std::move(done).error(), true};
  // Successful recording does not turn the attempt into a success: the original failure is still
  // returned. If continue_review then finds the failed stage file, it writes nothing more.
  co_return WorkerOutcome{std::move(failure), true};
}

// The session's error record and failed.json for a failure the worker left unrecorded;
// nothing on an unauthorised or terminal session.
Task<Status> record_continuation_failure(const EngineContext& context, const std::string& session_path,
                                         const WorkerOutcome& outcome) {
  const WorkerSession session = ZUVO_CO_TRY(read_worker_session(context, session_path));
  // An unauthorised session is never marked failed, nor one that has ended.
  if (!session.authorized || ZUVO_CO_TRY(is_session_terminal(session.folder))) co_return Status{};
  // The review path is needed for failed.json. If this file cannot be read or names no review,
  // nothing is written to the session and the error goes back to continue_review, which prints it.
  const Json submitted = ZUVO_CO_TRY(read_session_file_whole(session.folder, kSubmittedFile));
  const auto review_path = json_text_member(submitted, "review_path");
  if (!review_path) co_return Error("missing revision");
  // `outcome.status` must hold a failure here, since its error is read; continue_review returns
  // earlier on success.
  if (!outcome.error_recorded) {
    ZUVO_CO_TRY(write_continuation_error(session.folder, Json{{"error", outcome.status.error().single_line()}}));
  }
  // Without progress.lock and without progress.json: the recorder's order may be what failed.
  co_return write_progress_record(session.folder / stage_file_name(ProgressStage::failed),
                                  ProgressArgs{session_path, *review_path, ProgressStage::failed, std::nullopt});
}

// The status read, "received", and the attempt folder with its request.
Task<Result<Attempt>> begin_attempt(const EngineContext& context, std::string session_path, fs::path session) {
  auto reading = wait_audio_review(context, WaitArgs{session_path, U64(0)});
  auto status = co_await std::move(reading);
  if (!status.ok()) co_return std::move(status).error();
  // A missing or non-text status also compares unequal, so it is refused like any other state.
  if (json_text_member(status.value(), "status") != "submitted") co_return refusal("review not submitted");
  const auto review_path = json_text_member(status.value(), "review_path");
  if (!review_path) co_return refusal("missing revision");

  // Comes before the folder is created, so a run that cannot report "received" leaves no attempt
  // folder behind.
  auto receiving = report_stage(context, session_path, *review_path, ProgressStage::received);
  if (Status done = co_await std::move(receiving); !done.ok()) co_return std::move(done).error();

  TempBuilder builder;
  builder.prefix = std::string(kAttemptFolderPrefix);
  TempFolder created = ZUVO_CO_TRY(create_temp_dir_in(builder, session));
  Attempt attempt;
  // From here the folder stays whatever happens to the attempt, as its results and errors are kept
  // in it.
  attempt.folder = keep_temp_dir(std::move(created));
  attempt.id = attempt.folder.filename().string();
  // With an empty ID the outputs of different attempts would share names such as "-master.mov".
  if (attempt.id.empty()) co_return Error("missing attempt ID");
  attempt.session_path = std::move(session_path);
  attempt.review_path = *review_path;
  attempt.status = std::move(status).value();
  ZUVO_CO_TRY(write_json_atomic(attempt.folder / "request.json", Json{{"output_prefix", attempt.id},
                                                                       {"review_path", attempt.review_path},
                                                                       {"scope", kCleanPreviewScope}}));
  co_return attempt;
}

// One attempt from the status read to "ready", or to its recorded failure.
Task<WorkerOutcome> run_attempt(const EngineContext& context, std::string session_path, fs::path session,
                                CleanPreviewOperations operations) {
  auto beginning = begin_attempt(context, std::move(session_path), session);
  auto begun = co_await std::move(beginning);
  // No session error record exists yet for a failure this early; the false flag hands that to
  // continue_review.
  if (!begun.ok()) co_return WorkerOutcome{std::move(begun).error(), false};
  const Attempt attempt = std::move(begun).value();

  // Started after begin_attempt, so reading the status and creating the folder do not count
  // towards the elapsed time.
  const auto start = note_attempt_start();
  if (!start.ok()) co_return WorkerOutcome{start.error(), false};
  auto rendering = render_attempt(context, attempt, operations);
  Result<std::string> delivered = co_await std::move(rendering);
  // Written for both outcomes and before either is published. If this write fails, even a
  // delivered copy is not reported as "ready".
  if (auto timed = write_json_atomic(attempt.folder / "timing.json", attempt_timing(*start, delivered.ok()));
      !timed.ok()) {
    co_return WorkerOutcome{std::move(timed).error(), false};
  }
  if (!delivered.ok()) {
    auto recording = record_attempt_failure(context, attempt, session, std::move(delivered).error());
    co_return co_await std::move(recording);
  }
  auto publishing =
      report_stage(context, attempt.session_path, attempt.review_path, ProgressStage::ready, std::move(delivered).value());
  Status published = co_await std::move(publishing);
  // If "ready" could not be reported, the flag is false and continue_review records the failure,
  // unless a terminal stage file exists by then.
  co_return WorkerOutcome{std::move(published), false};
}

Task<WorkerOutcome> run_worker(const EngineContext& context, std::string session_path,
                               CleanPreviewOperations operations) {
  const auto session_read = read_worker_session(context, session_path);
  if (!session_read.ok()) co_return WorkerOutcome{session_read.error(), false};
  const WorkerSession& session = session_read.value();
  // Refused before the lock is opened, so a session without authorization keeps its lock file
  // untouched.
  if (!session.authorized) co_return WorkerOutcome{refusal(kNotAuthorizedMessage), false};
  // `lock` lives in this coroutine's frame until the attempt has ended, which covers rendering and
  // failure recording.
  auto lock = take_continuation_lock(session.folder);
  if (!lock.ok()) co_return WorkerOutcome{std::move(lock).error(), false};
  // Must come after the lock. If checked earlier, a second worker could see no terminal stage, get
  // the lock just after the first one finished, and render again.
  auto terminal = is_session_terminal(session.folder);
  if (!terminal.ok()) co_return WorkerOutcome{std::move(terminal).error(), false};
  if (*terminal) co_return WorkerOutcome{Status{}, false};
  auto attempting = run_attempt(context, std::move(session_path), session.folder, std::move(operations));
  co_return co_await std::move(attempting);
}

}  // namespace

CleanPreviewOperations product_clean_preview_operations() { return {product_cut, product_playback}; }

RenderCutArgs clean_preview_cut_args(const std::string& input_path, const std::string& review_path,
                                     const std::string& attempt_id) {
  // Fields not set here keep the defaults of RenderCutArgs, so changing those defaults also
  // changes clean previews.
  RenderCutArgs args;
  args.input_path = input_path;
  args.review_path = review_path;
  args.output_name = attempt_id + "-master.mov";
  args.playback_speed = 1.0;
  args.audio_fade_ms = U16(kCleanPreviewFadeMs);
  args.quality = RenderQuality::standard;
  return args;
}

// Drops the recorded flag: a failure before the attempt began is returned to the caller but not
// written to the session.
Task<Status> run_clean_preview_worker(const EngineContext& context, std::string session_path,
                                      CleanPreviewOperations operations) {
  auto working = run_worker(context, std::move(session_path), std::move(operations));
  WorkerOutcome outcome = co_await std::move(working);
  co_return std::move(outcome.status);
}

Task<Status> continue_review(const EngineContext& context, std::string session_path,
                             CleanPreviewOperations operations) {
  // The path is copied here, not moved, because recording a failure needs it again after the
  // worker has ended.
  auto working = run_worker(context, session_path, std::move(operations));
  WorkerOutcome outcome = co_await std::move(working);
  // A busy lock means another worker or report is at it: theirs to record.
  if (outcome.status.ok() || outcome.status.error().kind() == ErrorKind::would_block) co_return outcome.status;
  auto recording = record_continuation_failure(context, session_path, outcome);
  if (const Status recorded = co_await std::move(recording); !recorded.ok()) {
    write_diagnostic_line("Zuvo could not persist continuation failure: " + recorded.error().single_line());
  }
  co_return std::move(outcome.status);
}

}  // namespace zuvo
