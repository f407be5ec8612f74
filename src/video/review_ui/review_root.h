// The review server's page and form hooks: GET "/" as the review page or, once a
// hand-off session is submitted, the submitted page; POST "/" checked and saved.
#pragma once

#include <string>

#include "base/result.h"
#include "video/review_ui/review_server.h"

namespace zuvo {

std::string render_review_root_page(const ReviewPageInput& page);

Result<SavedReviewForm> handle_review_form(const ReviewFormInput& form);

}  // namespace zuvo
