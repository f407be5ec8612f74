// The clean-preview worker: a submitted review rendered without the host, as a 1x cut of
// the original recording with the user's selections removed, accepted only with a passed
// speech validation, turned into a browser copy and reported stage by stage into the
// session. Each run past "received" keeps an attempt folder "review-run-XXXXXX" in the
// session with its request, results, timing and error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/render_cut_args.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kAttemptFolderPrefix = "review-run-";
inline constexpr std::string_view kCleanPreviewScope = "validated_clean_preview";
inline constexpr std::string_view kAttemptTimingScope = "render_validation_and_playback";
inline constexpr std::string_view kNotAuthorizedMessage =
    "automatic clean-preview rendering was not authorized for this session";
inline constexpr std::string_view kContinuationBusyMessage = "continuation already running";
inline constexpr std::string_view kUnvalidatedSpeechMessage =
    "independent speech validation is still required; no delivery published";

// The two validations a clean preview may be published after.
inline constexpr std::string_view kRetainedWordsPassed = "retained_words_passed; listening_review_pending";
inline constexpr std::string_view kHumanSelectionsPassed = "human_selections_applied; retained_audio_passed";

// The cut as a tool call would give it: the tool result ({"content", "isError"}), or the
// call's own failure.
using CleanPreviewCut = std::function<Task<Result<Json>>(const EngineContext& context, RenderCutArgs args)>;
// The playback copy's result object.
using CleanPreviewPlayback = std::function<Task<Result<Json>>(const EngineContext& context, std::string input_path,
                                                              std::string output_name)>;

struct CleanPreviewOperations {
  CleanPreviewCut render_cut;
  CleanPreviewPlayback prepare_playback;
};

// render_cut through tool_result, and prepare_playback.
CleanPreviewOperations product_clean_preview_operations();

// The cut request of an attempt: the original recording, the revision, 1x, 5 ms fades,
// standard quality, "<attempt>-master.mov".
RenderCutArgs clean_preview_cut_args(const std::string& input_path, const std::string& review_path,
                                     const std::string& attempt_id);

// Renders the session's submitted revision once. Returns at once on a terminal session;
// a second worker on the same session fails with "continuation already running". A failure
// after "validating" is recorded in the attempt folder, in the session's error record
// (continuation-error.json, or the next free numbered name after an earlier failure's) and
// as the "failed" stage. `session_path` is workspace-relative and is reported as given.
Task<Status> run_clean_preview_worker(const EngineContext& context, std::string session_path,
                                      CleanPreviewOperations operations = product_clean_preview_operations());

// The worker, plus the recording of a failure it left unrecorded (an error record under the
// next free name and failed.json), except on a busy lock, an unauthorised or an already
// terminal session.
// A failure to record is written to standard error. Gives the worker's own outcome.
Task<Status> continue_review(const EngineContext& context, std::string session_path,
                             CleanPreviewOperations operations = product_clean_preview_operations());

}  // namespace zuvo
