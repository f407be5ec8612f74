// The review child's local web server on 127.0.0.1: the same-origin guard, the fixed
// headers, the page, the form, the assets, the audition samples and the result download.
// What the page looks like and how a form is checked and saved are handed in
// (ReviewServerHooks), so they can be replaced without touching the server.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/audio_review/review_document.h"
#include "video/engine/engine_context.h"
#include "video/review_ui/audition_rows.h"
#include "video/review_ui/response_slots.h"
#include "video/review_ui/review_http.h"

namespace zuvo {

struct ReviewServerOptions {
  // An existing, canonical session folder inside the workspace (the resume mode).
  std::optional<std::filesystem::path> resume_session = {};
  bool handoff = false;
  bool auto_render = false;
};

// What GET "/" is rendered from: the server's state at that moment.
struct ReviewPageInput {
  const std::vector<AuditionRow>& rows;
  const OverviewWaveform& overview;
  const SelectedRowSet& selected;
  std::string_view form_token;
  std::string_view current_review_path;
  // True once a save was accepted, or from the start when the review holds removal intents.
  bool saved;
  std::string_view source_label;
  // Hand-off only: the session folder (absolute) and its workspace-relative path.
  const std::optional<std::filesystem::path>& session_folder;
  const std::optional<std::string>& session_path;
  bool auto_render;
};

// The whole page (200, "text/html; charset=utf-8"), hand-off adjustments included.
using ReviewPageRenderer = std::function<std::string(const ReviewPageInput& page)>;

// A POST "/" that passed the transport checks and whose session is not submitted.
struct ReviewFormInput {
  // The body, valid UTF-8, at most 16,384 bytes.
  std::string_view body;
  const EngineContext& context;
  const std::vector<AuditionRow>& rows;
  std::string_view form_token;
  std::string_view current_review_path;
  const std::optional<std::filesystem::path>& session_folder;
};

// An accepted save: the server takes these values over.
struct SavedReviewForm {
  // The revision's path as shown (relative to the workspace root).
  std::string review_path;
  std::string next_form_token;
  SelectedRowSet selected;
  // One per row, in row order: the range just saved for it, or none.
  std::vector<std::optional<SelectedRange>> selections;
};

// Checks and saves a form. A refusal is answered 409 with its outermost message, and
// nothing of the server's state changes.
using ReviewFormHandler = std::function<Result<SavedReviewForm>(const ReviewFormInput& form)>;

// The clean-preview worker for a session; run to completion on the engine's runtime by the
// "zuvo-review-continuation" thread.
using ReviewContinuation =
    std::function<Task<Status>(EngineContext context, std::filesystem::path session_folder)>;

// One line on standard output (the milestone, the ready line, the saved-review lines).
using ReviewLineWriter = std::function<Status(std::string_view line)>;

// Lets a test end the request loop: closing the listener ends it as a listener failure
// does (serve_review then returns success).
class ReviewServerControl {
 public:
  void close_listener();

  // The server's side: how to close its listener (from any thread), and whether it was
  // closed already.
  bool attach_listener(std::function<void()> close);
  void detach_listener();
  bool listener_closed();

 private:
  std::mutex mutex_;
  std::function<void()> close_;
  bool closed_ = false;
};

struct ReviewServerHooks {
  ReviewPageRenderer render_page;
  ReviewFormHandler handle_form;
  ReviewContinuation continue_review;
  ResponseThreadStarter start_thread = start_response_thread;
  ReviewLineWriter write_line;
  // The product's limits unless a test shortens them.
  ReviewConnectionLimits connection_limits;
  // Tests only.
  std::shared_ptr<ReviewServerControl> control;
};

// The engine's own page, form handler and continuation, standard output as the line
// writer and the response threads (review_server_hooks.cpp).
ReviewServerHooks product_review_server_hooks();

// "local review server: " and the cause's text.
Error review_server_error(const Error& cause);

// 32 bytes from the system's entropy source as 64 lowercase hexadecimal digits;
// "secure token generation failed: " and the system error on failure.
Result<std::string> new_form_token();

// The last component of `input_path` when that is a plain name, else the whole path.
std::string review_source_label(std::string_view input_path);

// Starts serving: the "starting_server" milestone, the listener on 127.0.0.1 with a port
// the system chooses, the form token, the hand-off session (new or resumed), the ready
// line; then answers requests until the listener is closed or fails for good (success) or
// a continuation or download thread cannot be started, or a continuation has no session
// (the error); cancelled, it stops as a closed listener does. The request loop runs on a
// thread of its own while this task waits, so it
// holds none of the runtime's workers. Copies everything into the task it returns: make
// the task, then await it.
Task<Status> serve_review(const EngineContext& context, std::string review_path, std::vector<AuditionRow> rows,
                          OverviewWaveform overview, SelectedRowSet selected, Review review,
                          ReviewServerOptions options, ReviewServerHooks hooks = product_review_server_hooks());

}  // namespace zuvo
