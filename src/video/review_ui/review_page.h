// The review page: one card per prepared row inside the form, the overview of the
// whole recording and the saved notice, built anew on every GET "/".
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "video/audio_review/review_document.h"
#include "video/review_ui/audition_rows.h"

namespace zuvo {

// What a hand-off session changes on the page: the button reads "Apply changes" and
// the chat status line stands before the form.
struct HandoffPageChange {
  std::string chat_status;
};

std::string render_review_page(const std::vector<AuditionRow>& rows, const OverviewWaveform& overview,
                               const SelectedRowSet& selected, std::string_view form_token,
                               std::string_view review_path, bool saved, std::string_view source_label,
                               const std::optional<HandoffPageChange>& handoff = std::nullopt);

// The rows whose removal the review already holds, ticked and with exact boundaries.
SelectedRowSet preselected_row_indices(const std::vector<AuditionRow>& rows, const Review& review);

}  // namespace zuvo
