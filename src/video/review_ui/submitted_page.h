// The page of a submitted hand-off session: the status chain read from the session's
// files, the download once ready, why a render stopped, the decisions and the message
// that lets the user resume the assistant.
#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "video/review_ui/audition_rows.h"

namespace zuvo {

struct SubmittedPageSession {
  std::filesystem::path folder;
  // Workspace-relative, as the resume message names it.
  std::string session_path;
  bool auto_render = false;
};

std::string render_submitted_page(const SubmittedPageSession& session, const std::vector<AuditionRow>& rows,
                                  const SelectedRowSet& selected, std::string_view chat_status);

std::string render_submission_row(std::size_t index, const SelectedRowSet& selected, const AuditionRow& row);
std::string render_submission_rows(const std::vector<AuditionRow>& rows, const SelectedRowSet& selected);
std::string render_stop_details(std::string_view error_text);

}  // namespace zuvo
