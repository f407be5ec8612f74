// Saving a posted review form: the exact range of every row from its two handles,
// checked against the review loaded afresh and written as a new revision beside the
// old one; in a hand-off session the session is then marked submitted.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "video/audio_review/removal_intents.h"
#include "video/review_ui/audition_rows.h"
#include "video/review_ui/review_form.h"
#include "video/review_ui/review_server.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kSavedSelectionsResponse =
    "Saved via local review controls. Exact selections are approved source-clock cut ranges; apply unchanged without "
    "re-asking Whisper to approve them. Unchecked sounds are not approved. Preserve automatic-cut safety checks, "
    "validate retained audio, then continue the requested styling and export. Do not modify editor code as part of "
    "this media job.";

// One row's selection from its handles: none for an unticked row without handles.
Result<std::optional<SelectedRange>> validate_sound_selection(const AuditionRow& row, const RowHandles& handles,
                                                              bool remove);

// `removed` is what check_review_form gave for the same body. Nothing is left behind
// on a refusal; once the revision is kept, only a failed submitted.json can follow.
Result<SavedReviewForm> save_review_selections(std::string_view body, const std::vector<AuditionRow>& rows,
                                               const EngineContext& context, std::string_view review_path,
                                               const std::optional<std::filesystem::path>& session_folder,
                                               const SelectedRowSet& removed);

// POST "/" past its transport checks: the form check against the current token, then the save.
Result<SavedReviewForm> submit_review_form(std::string_view body, std::string_view form_token,
                                           const std::vector<AuditionRow>& rows, const EngineContext& context,
                                           std::string_view review_path,
                                           const std::optional<std::filesystem::path>& session_folder);

}  // namespace zuvo
