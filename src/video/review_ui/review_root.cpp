/*
 * Chooses which page a review shows and passes a posted form on to its checks. The choice is made
 * from the session folder at every render, so the server keeps no submitted flag of its own.
 */
#include "video/review_ui/review_root.h"

#include "video/review_ui/review_page.h"
#include "video/review_ui/review_submission.h"
#include "video/review_ui/session_readings.h"
#include "video/review_ui/session_state.h"
#include "video/review_ui/submitted_page.h"

namespace zuvo {

std::string render_review_root_page(const ReviewPageInput& page) {
  // Without a session there is no chat status to read and no submitted state, so the plain page is
  // final.
  if (!page.session_folder) {
    return render_review_page(page.rows, page.overview, page.selected, page.form_token, page.current_review_path,
                              page.saved, page.source_label);
  }
  const std::filesystem::path& folder = *page.session_folder;
  const std::string chat_status = chat_status_text(folder);
  if (is_review_submitted(folder)) {
    return render_submitted_page({folder, page.session_path.value_or(""), page.auto_render}, page.rows, page.selected,
                                 chat_status);
  }
  // A session still open gets the same page as above, plus the hand-off change carrying the chat
  // status.
  return render_review_page(page.rows, page.overview, page.selected, page.form_token, page.current_review_path,
                            page.saved, page.source_label, HandoffPageChange{chat_status});
}

Result<SavedReviewForm> handle_review_form(const ReviewFormInput& form) {
  return submit_review_form(form.body, form.form_token, form.rows, form.context, form.current_review_path,
                            form.session_folder);
}

}  // namespace zuvo
