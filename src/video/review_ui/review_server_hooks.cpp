// The engine's own hooks of the review server: the review pages and the form check. Until
// the clean-preview worker is built, a continuation fails with its own message.
#include "video/review_ui/review_root.h"
#include "video/review_ui/review_server.h"
#include "video/review_ui/review_startup_lines.h"

namespace zuvo {
namespace {

constexpr std::string_view kContinuationMissing = "clean-preview rendering is not available yet";

Task<Status> continuation_not_available(EngineContext, std::filesystem::path) {
  co_return Error(std::string(kContinuationMissing), ErrorKind::unsupported);
}

}  // namespace

ReviewServerHooks product_review_server_hooks() {
  ReviewServerHooks hooks;
  hooks.render_page = render_review_root_page;
  hooks.handle_form = handle_review_form;
  hooks.continue_review = continuation_not_available;
  hooks.start_thread = start_detached_thread;
  hooks.write_line = write_standard_output_line;
  return hooks;
}

}  // namespace zuvo
