// The engine's own hooks of the review server: the review pages, the form check and the
// clean-preview worker.
#include "video/review_handoff/clean_preview_worker.h"
#include "video/review_ui/review_root.h"
#include "video/review_ui/review_server.h"
#include "video/review_ui/review_startup_lines.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// The worker takes the session as the host names it: relative to the workspace root.
Task<Status> continue_review_in(EngineContext context, std::filesystem::path session_folder) {
  auto continuing = continue_review(context, workspace_display_path(context.workspace_root, session_folder));
  co_return co_await std::move(continuing);
}

}  // namespace

ReviewServerHooks product_review_server_hooks() {
  ReviewServerHooks hooks;
  hooks.render_page = render_review_root_page;
  hooks.handle_form = handle_review_form;
  hooks.continue_review = continue_review_in;
  hooks.start_thread = start_response_thread;
  hooks.write_line = write_standard_output_line;
  return hooks;
}

}  // namespace zuvo
