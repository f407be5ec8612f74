/*
 * Builds the submitted page as one string from the session's files, the rows and the ticked
 * indexes. The stop reason, the ready file and the status line are looked up separately while the
 * page is built, and the small row and detail renderers fill in their parts. Labels, ranges, the
 * error text and the resume message are escaped where they are inserted.
 */
#include "video/review_ui/submitted_page.h"

#include "video/review_handoff/session_files.h"
#include "video/review_ui/html_escape.h"
#include "video/review_ui/page_numbers.h"
#include "video/review_ui/session_readings.h"
#include "video/review_ui/session_state.h"

namespace zuvo {

std::string render_submission_row(std::size_t index, const SelectedRowSet& selected, const AuditionRow& row) {
  // The range and the decision are independent: a row with a saved range of 12.25 to 12.9 shows
  // "12.250–12.900 s" even when it is not ticked and reads "Keep".
  const std::string range = row.saved_selection ? fixed_decimal_text(row.saved_selection->start_seconds, 3) + "–" +
                                                      fixed_decimal_text(row.saved_selection->end_seconds, 3) + " s"
                                                : "Not selected";
  return "<div class='submission-row'><div><strong>" + escape_html(row.label) + "</strong><small>" +
         escape_html(range) + "</small></div><span>" + (selected.contains(index) ? "Remove" : "Keep") +
         "</span></div>";
}

std::string render_submission_rows(const std::vector<AuditionRow>& rows, const SelectedRowSet& selected) {
  std::string decisions;
  // The position in `rows` is the key into `selected`, so both must come from the same list in the
  // same order.
  for (std::size_t i = 0; i < rows.size(); ++i) decisions += render_submission_row(i, selected, rows[i]);
  return decisions;
}

std::string render_stop_details(std::string_view error_text) {
  return "<details><summary>Why it stopped</summary><pre>" + escape_html(error_text) + "</pre></details>";
}

std::string render_submitted_page(const SubmittedPageSession& session, const std::vector<AuditionRow>& rows,
                                  const SelectedRowSet& selected, std::string_view chat_status) {
  // Present whenever an error record can be read, whatever the status line says, so the reason can
  // stand beside a later stage.
  const auto stop_error = continuation_error_text(session.folder);
  const bool ready = session_file_present(session.folder, stage_file_name(ProgressStage::ready));
  // Carries the workspace-relative session path, so that an assistant without the earlier
  // conversation can find the session.
  const std::string resume_message =
      "Resume Zuvo audio review session " + session.session_path +
      ". Read video_wait_audio_review, acknowledge its exact revision with video_acknowledge_audio_review, then "
      "validate and render the approved cuts from the original source. Report progress and ready only after final "
      "validation.";
  std::string page =
      "<!doctype html><html lang='en'><meta charset='utf-8'><meta name='viewport' "
      "content='width=device-width,initial-scale=1'><title>Zuvo · Submitted</title><link rel='stylesheet' "
      "href='/review.css'><script src='/theme.js' defer></script><script src='/review-page.js' defer></script><main "
      "class='review-desk submission-desk'><h1>Choices saved</h1>";
  page += "<p data-host-status role='status'>";
  // Inserted as it stands, so the caller must pass text that is already fit for HTML.
  page += chat_status;
  page += "</p><section class='submission-summary' data-handoff role='status'><h2>";
  // One of a fixed set of sentences without markup characters, so it needs no escaping.
  page += submission_status_text(session.folder, session.auto_render);
  page += "</h2>";
  if (stop_error) page += render_stop_details(*stop_error);
  // The link depends on the ready file alone, the same test that puts the ready sentence at the
  // top of the status chain.
  if (ready) page += "<p><a href='/result' download>Download revised video</a></p>";
  page += "</section><p data-connection>Checking progress…</p><div class='submission-decisions'>";
  page += render_submission_rows(rows, selected);
  page += "</div><details class='submission-recovery'><summary>Troubleshooting</summary><p>Your choices are safe. If "
          "the assistant stopped, send it this message to continue. Progress shows the last report, not a live "
          "heartbeat.</p><label for='resume-message'>Message for your assistant</label><textarea id='resume-message' "
          "data-resume readonly rows='5'>";
  // Escaped because the session path is part of it; a tag in the path would otherwise end the
  // textarea early.
  page += escape_html(resume_message);
  page += "</textarea><button type='button' data-copy-resume>Copy message</button><p data-copy-status "
          "role='status'></p></details></main></html>";
  return page;
}

}  // namespace zuvo
