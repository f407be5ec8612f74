// The engine's own hooks of the review server. Until the review pages and the form check
// are built, GET "/" shows a short interim page and every form is refused; until the
// clean-preview worker is built, a continuation fails with its own message.
#include <string>

#include "video/review_ui/review_server.h"
#include "video/review_ui/review_startup_lines.h"

namespace zuvo {
namespace {

constexpr std::string_view kFormHandlingMissing = "review form handling is not available yet";
constexpr std::string_view kContinuationMissing = "clean-preview rendering is not available yet";

std::string interim_review_page(const ReviewPageInput& page) {
  return "<!doctype html><html lang='en'><meta charset='utf-8'><title>Zuvo · Sound review</title>"
         "<link rel='stylesheet' href='/review.css'><script src='/theme.js' defer></script>"
         "<main><h1>Sound review</h1><p>" +
         std::to_string(page.rows.size()) +
         " sounds to review. The review page is not available in this build of Zuvo yet.</p></main></html>";
}

Result<SavedReviewForm> refuse_review_form(const ReviewFormInput&) { return refusal(kFormHandlingMissing); }

Task<Status> continuation_not_available(EngineContext, std::filesystem::path) {
  co_return Error(std::string(kContinuationMissing), ErrorKind::unsupported);
}

}  // namespace

ReviewServerHooks product_review_server_hooks() {
  ReviewServerHooks hooks;
  hooks.render_page = interim_review_page;
  hooks.handle_form = refuse_review_form;
  hooks.continue_review = continuation_not_available;
  hooks.start_thread = start_detached_thread;
  hooks.write_line = write_standard_output_line;
  return hooks;
}

}  // namespace zuvo
