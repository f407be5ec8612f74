/*
 * Turns a progress report into a write-once stage file plus a progress.json holding the latest
 * accepted report. Both entry points first read the session's status without waiting and go on
 * only when the submitted revision is the one reported. The shared recorder then takes the lock,
 * checks the report against the stage files already present, writes its own and replaces
 * progress.json. The order is read from those files: received comes first, validating must precede
 * rendering and ready, and ready or failed ends the session.
 */
#include "video/review_handoff/review_progress.h"

#include <filesystem>
#include <string>
#include <utility>

#include "platform/file_lock.h"
#include "video/engine/engine_context.h"
#include "video/review_handoff/review_wait.h"
#include "video/review_handoff/session_files.h"

namespace zuvo {
namespace {

constexpr std::string_view kWorkerReceiptNextAction =
    "Tell the user their choices were received in chat. Inspect worker progress; do not start a duplicate render.";
constexpr std::string_view kSessionOutside = "session must be a workspace artifact";

// The status read without waiting; a report must name the submitted revision exactly.
Task<Result<Json>> submitted_status_for(const EngineContext& context, std::string session_path,
                                        std::string review_path) {
  WaitArgs immediate{std::move(session_path), 0};
  auto reading = wait_audio_review(context, std::move(immediate));
  auto status = co_await std::move(reading);
  if (!status.ok()) co_return std::move(status).error();
  // The path is compared as text, so the report must repeat the review_path the status gave. A
  // pending status fails the first test and gets the same refusal.
  if (status->value("status", "") != "submitted" || status->value("review_path", "") != review_path) {
    co_return refusal("acknowledgement must match the submitted revision");
  }
  co_return std::move(status).value();
}

// The steps under progress.lock, in the order their messages take precedence.
Result<Json> record_progress(const EngineContext& context, const ProgressArgs& report) {
  const auto folder = ZUVO_TRY(resolve_session_folder(context, report.session_path, kSessionOutside));
  auto opened = platform::open_lock_file(folder / kProgressLock);
  if (!opened.ok()) return std::move(opened).error().context(std::string(kProgressBusyMessage));
  // The lock lasts as long as this descriptor, so it covers the checks and writes below and is
  // released on every return. Without it two reporters could both find no terminal stage, then
  // record ready and failed.
  const platform::Fd lock = std::move(opened).value();
  if (auto locked = platform::try_lock_file(lock.get(), platform::LockKind::exclusive); !locked.ok()) {
    return std::move(locked).error().context(std::string(kProgressBusyMessage));
  }

  const ProgressStage stage = report.stage;
  if (stage == ProgressStage::ready) {
    if (!report.output_path) return refusal("ready requires output_path");
    ZUVO_TRY(check_review_result(context, *report.output_path));
  } else if (report.output_path) {
    return refusal("output_path is only for ready");
  }
  const auto recorded = [&](ProgressStage which) { return session_entry_exists(folder / stage_file_name(which)); };
  if (stage != ProgressStage::received && !ZUVO_TRY(recorded(ProgressStage::received))) {
    return refusal("acknowledge receipt before reporting progress");
  }
  const bool ready = ZUVO_TRY(recorded(ProgressStage::ready));
  const bool failed = ZUVO_TRY(recorded(ProgressStage::failed));
  // After ready or failed, only a repeat of that same stage passes. With ready.json present, a
  // second ready goes on to the comparison below, while failed, rendering or even received is
  // refused.
  if ((ready || failed) && !(stage == ProgressStage::ready && ready) && !(stage == ProgressStage::failed && failed)) {
    return refusal("session already terminal; start a new review to retry");
  }
  const std::string stage_file = stage_file_name(stage);
  if (ZUVO_TRY(recorded(stage))) {
    // A repeat must be identical; it then only moves progress.json back to its stage.
    if (ZUVO_TRY(read_session_file_whole(folder, stage_file)) != generic_value_of(report)) {
      return refusal("progress already recorded with different details");
    }
  } else {
    // Rendering is not required before ready: received, validating, ready is a complete sequence.
    // Failed needs only received.
    if ((stage == ProgressStage::rendering || stage == ProgressStage::ready) &&
        !ZUVO_TRY(recorded(ProgressStage::validating))) {
      return refusal("report validation before rendering or ready");
    }
    ZUVO_TRY(write_progress_record(folder / stage_file, report));
  }
  // The stage file is written first, so if this step fails the same report can be sent again: it
  // matches the stored stage and only this replacement is redone.
  ZUVO_TRY(replace_progress_file(folder, report));
  return Json{{"review_path", report.review_path}, {"status", enum_word(stage)}};
}

}  // namespace

Task<Result<Json>> acknowledge_audio_review(const EngineContext& context, ProgressArgs report) {
  auto reading = submitted_status_for(context, report.session_path, report.review_path);
  auto status = co_await std::move(reading);
  if (!status.ok()) co_return std::move(status).error();
  co_return record_progress(context, report);
}

Task<Result<Json>> acknowledge_host_report(const EngineContext& context, ProgressArgs report) {
  if (report.stage != ProgressStage::received) {
    auto recording = acknowledge_audio_review(context, std::move(report));
    co_return co_await std::move(recording);
  }
  auto reading = submitted_status_for(context, report.session_path, report.review_path);
  auto status = co_await std::move(reading);
  if (!status.ok()) co_return std::move(status).error();
  // Tested here as well because the receipt below is written before the recorder would refuse the
  // path.
  if (report.output_path) co_return refusal("output_path is only for ready");

  // The receipt is written without the lock: two identical receipts end with one file.
  const auto folder = ZUVO_CO_TRY(resolve_session_folder(context, report.session_path, kSessionOutside));
  if (ZUVO_CO_TRY(session_entry_exists(folder / kHostReceivedFile))) {
    if (ZUVO_CO_TRY(read_session_file_whole(folder, kHostReceivedFile)) != generic_value_of(report)) {
      co_return refusal("host receipt differs");
    }
  } else {
    ZUVO_CO_TRY(write_progress_record(folder / kHostReceivedFile, report));
  }
  // On a session the worker owns, the host's receipt is kept but received.json is not written
  // here. Otherwise the full recorder runs and reads the status again; a retry after a busy lock
  // finds its identical receipt and gets this far once more.
  if (status->value("execution_owner", "") == kWorkerExecutionOwner) {
    co_return Json{{"status", "received"},
                   {"review_path", report.review_path},
                   {"execution_owner", kWorkerExecutionOwner},
                   {"next_action", kWorkerReceiptNextAction}};
  }
  auto recording = acknowledge_audio_review(context, std::move(report));
  co_return co_await std::move(recording);
}

}  // namespace zuvo
