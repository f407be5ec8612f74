/*
 * Turns a posted form into a new review revision. The form check gives the ticked rows, the two
 * handles of a row become a range on the source clock, and rows, ticks and ranges are joined by
 * index into removal intents. These are checked against the review loaded afresh and replace its
 * intents in the revision that is written out. The checks come before the first write and
 * submitted.json comes last, so a refused form leaves no revision behind.
 */
#include "video/review_ui/review_submission.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "platform/files.h"
#include "video/audio_review/review_loader.h"
#include "video/audio_review/review_selection.h"
#include "video/engine/engine_context.h"
#include "video/review_handoff/session_files.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxSavedIntents = 100;
constexpr std::size_t kMaxIntentIdBytes = 100;
// Compared with size(), which counts bytes, so a label with non-ASCII letters reaches the limit
// with fewer characters.
constexpr std::size_t kMaxIntentLabelBytes = 500;
constexpr double kMaxIntentLocatorSeconds = 10;

constexpr std::string_view kOutsideContextMessage = "selection must be a positive range inside its source context";
constexpr std::string_view kBothHandlesMessage =
    "every selected sound needs both exact handles; enable JavaScript and reload";

// Both ends of the context belong to it: for a sample that starts at 12 s with an allowed context
// of 5 s, 12 to 17 passes and 12 to 17.1 does not. An empty range, with start equal to end, fails.
bool inside_sample_context(const SelectedRange& selection, double sample_start_seconds) {
  const double context = selection.context_duration_seconds;
  return std::isfinite(selection.start_seconds) && std::isfinite(selection.end_seconds) && std::isfinite(context) &&
         context >= kMinSelectionContextSeconds && context <= kMaxSelectionContextSeconds &&
         selection.start_seconds < selection.end_seconds && selection.start_seconds >= sample_start_seconds &&
         selection.end_seconds <= sample_start_seconds + context;
}

// The members are given by position, so their order must follow the declaration of RemovalIntent;
// two of the same type could be swapped and still compile. The boundary status is the same for
// each row, ticked or not.
RemovalIntent intent_of_row(const AuditionRow& row, bool remove, std::optional<SelectedRange> selection) {
  return RemovalIntent{row.id,
                       row.event_id,
                       row.label,
                       remove,
                       std::string(kNeedsBoundaryValidation),
                       row.sample_path,
                       row.source_start_seconds,
                       row.locator_seconds,
                       std::move(selection)};
}

// The sample must still lie among the artifacts; its start on the source clock and the locator in range.
Status check_sound_context(const EngineContext& context, const RemovalIntent& intent, double duration_seconds) {
  // The stored path must pass as relative before it is joined, because joining an absolute path
  // would replace the workspace root.
  ZUVO_TRY(check_relative_path(intent.sample_path));
  const auto sample =
      ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(intent.sample_path)));
  const double start = intent.sample_source_start_seconds;
  const auto& locator = intent.locator_seconds;
  // A missing locator is accepted; a present one may be anything from 0 to 10 s, both included.
  const bool locator_holds =
      !locator || (std::isfinite(*locator) && *locator >= 0 && *locator <= kMaxIntentLocatorSeconds);
  // The folder test uses the canonical path rather than the stored text. A start equal to the
  // duration is refused too, as no source would follow it.
  if (!is_inside_folder(context.artifacts_dir, sample) || !std::isfinite(start) || start < 0 ||
      start >= duration_seconds || !locator_holds) {
    return refusal("invalid sound context");
  }
  return {};
}

Status check_saved_intents(const EngineContext& context, const Review& review,
                           const std::vector<RemovalIntent>& intents) {
  if (intents.size() > kMaxSavedIntents) return refusal("too many sound selections");
  // The set holds views into the intents' own ids, so the vector must not change while the loop
  // runs.
  std::set<std::string_view> ids;
  for (const auto& intent : intents) {
    // The range is tested first, so a bad one is answered with the message about ranges and not
    // with the general one below. An intent without a selection skips this test.
    if (intent.selection && !valid_user_selection(*intent.selection, intent, review.duration_seconds)) {
      return refusal(kOutsideContextMessage);
    }
    ZUVO_TRY(check_sound_context(context, intent, review.duration_seconds));
    const bool known_event = std::any_of(review.events.begin(), review.events.end(),
                                         [&](const Event& event) { return event.id == intent.event_id; });
    // insert reports false for an id already seen, which refuses the second of two equal ids. The
    // event must exist in the review as it is now, which catches rows built from events it no
    // longer has.
    if (intent.id.empty() || intent.id.size() > kMaxIntentIdBytes || !ids.insert(intent.id).second || !known_event ||
        is_blank(intent.label) || intent.label.size() > kMaxIntentLabelBytes ||
        intent.boundary_status != kNeedsBoundaryValidation) {
      return refusal("invalid sound selection");
    }
  }
  return {};
}

// The revision under a new random name, written pretty and flushed before it is kept;
// any failure on the way removes it.
Result<std::filesystem::path> write_review_revision(const EngineContext& context, const Review& revision) {
  TempBuilder builder;
  builder.prefix = "audio-review-selections-";
  builder.suffix = ".json";
  auto file = ZUVO_TRY(create_temp_file_with(builder, context.artifacts_dir));
  ZUVO_TRY(write_review_json(file.fd(), revision));
  ZUVO_TRY(platform::full_flush(file.fd()));
  return keep_temp_file(std::move(file)).path;
}

}  // namespace

Result<std::optional<SelectedRange>> validate_sound_selection(const AuditionRow& row, const RowHandles& handles,
                                                              bool remove) {
  // Handles are milliseconds from the start of the sample: for a sample at 12 s, 250 and 900 give
  // 12.25 to 12.9 on the source clock. The tick plays no part here, so an unticked row with both
  // handles keeps its range.
  if (handles.start_ms && handles.end_ms) {
    const SelectedRange selection{row.source_start_seconds + static_cast<double>(*handles.start_ms) / 1000,
                                  row.source_start_seconds + static_cast<double>(*handles.end_ms) / 1000,
                                  row.duration_seconds};
    if (!inside_sample_context(selection, row.source_start_seconds)) return refusal(kOutsideContextMessage);
    return std::optional<SelectedRange>(selection);
  }
  // At least one handle is missing here. A single handle is refused even on an unticked row, and a
  // ticked row needs both.
  if (handles.start_ms || handles.end_ms || remove) return refusal(kBothHandlesMessage);
  return std::optional<SelectedRange>();
}

Result<SavedReviewForm> save_review_selections(std::string_view body, const std::vector<AuditionRow>& rows,
                                               const EngineContext& context, std::string_view review_path,
                                               const std::optional<std::filesystem::path>& session_folder,
                                               const SelectedRowSet& removed) {
  // Rows, handles and ticks are matched by index from here on, so `rows` must be in the order in
  // which the form was made.
  const auto handles = ZUVO_TRY(read_form_handles(body, rows.size()));
  SavedReviewForm saved;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    saved.selections.push_back(ZUVO_TRY(validate_sound_selection(rows[i], handles[i], removed.contains(i))));
  }
  // Made before anything is written, so a failure here leaves no revision without a token for the
  // next form.
  saved.next_form_token = ZUVO_TRY(new_form_token());

  std::vector<RemovalIntent> intents;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    intents.push_back(intent_of_row(rows[i], removed.contains(i), saved.selections[i]));
  }
  Review revision = ZUVO_TRY(load_review_for_source(context, review_path));
  ZUVO_TRY(check_saved_intents(context, revision, intents));
  // Worked out before the intents are moved into the revision. The selection as a whole is
  // validated only when at least one row asks for a cut, so a form that keeps every sound skips
  // that step.
  const bool removes_any = std::any_of(intents.begin(), intents.end(), [](const RemovalIntent& intent) {
    return intent.remove && intent.selection.has_value();
  });
  revision.removal_intents = std::move(intents);
  if (removes_any) ZUVO_TRY(validate_review_selection(revision));
  // Links the new revision to the review it was made from, which stays in place under its own
  // path.
  revision.parent_review = std::string(review_path);
  revision.user_response = std::string(kSavedSelectionsResponse);

  const auto written = ZUVO_TRY(write_review_revision(context, revision));
  saved.review_path = workspace_display_path(context.workspace_root, written);
  // Written only after the revision is kept, so the path in submitted.json names a finished file.
  if (session_folder) {
    ZUVO_TRY(write_json_atomic(*session_folder / kSubmittedFile, Json{{"review_path", saved.review_path}}));
  }
  saved.selected = removed;
  return saved;
}

Result<SavedReviewForm> submit_review_form(std::string_view body, std::string_view form_token,
                                           const std::vector<AuditionRow>& rows, const EngineContext& context,
                                           std::string_view review_path,
                                           const std::optional<std::filesystem::path>& session_folder) {
  // The ticks are taken only from a body that passed the token check; the save then reads the same
  // body again for its handles.
  const auto removed = ZUVO_TRY(check_review_form(body, form_token, rows.size()));
  return save_review_selections(body, rows, context, review_path, session_folder, removed);
}

}  // namespace zuvo
