/*
 * Serves one review over local HTTP, answering requests one after another from state held in
 * memory. serve_review_task opens the listener, fills a ReviewServingLoop, announces the address
 * and then runs the loop on its own thread, fed through a ReviewRequestQueue. A request first
 * passes the guard and is then routed by method and target. An accepted form replaces the rows'
 * selections, the review path and the token, so the next page is drawn from the saved revision.
 * Refusals are ordinary answers, while an error status from a handler ends the whole server.
 */
#include "video/review_ui/review_server.h"

#include <unistd.h>

#include <array>
#include <future>
#include <thread>

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/embedded.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/thread_name.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/engine/engine_context.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/byte_range.h"
#include "video/review_ui/review_listener.h"
#include "video/review_ui/review_result.h"
#include "video/review_ui/review_startup_lines.h"
#include "video/review_ui/session_state.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kReviewSessionPrefix = "audio-review-session-";
constexpr std::string_view kContinuationThreadName = "zuvo-review-continuation";
constexpr std::size_t kFormTokenBytes = 32;

// One fixed GET path, compared whole with the request target, and the function that yields its
// embedded bytes. The bytes are copied into a string for each response.
struct ReviewAsset {
  std::string_view target;
  std::string_view content_type;
  std::string_view (*bytes)();
};

constexpr std::array kReviewAssets = {
    ReviewAsset{"/review.css", "text/css; charset=utf-8", embedded::asset_review_review_css},
    ReviewAsset{"/theme.js", "text/javascript; charset=utf-8", embedded::asset_review_theme_js},
    ReviewAsset{"/review-page.js", "text/javascript; charset=utf-8", embedded::asset_review_review_page_js},
    ReviewAsset{"/timeline.js", "text/javascript; charset=utf-8", embedded::asset_review_timeline_js},
    ReviewAsset{"/fonts/dm-sans-regular.ttf", "font/ttf", embedded::font_dm_sans_regular},
    ReviewAsset{"/fonts/dm-sans-bold.ttf", "font/ttf", embedded::font_dm_sans_bold},
    ReviewAsset{"/fonts/fraunces-semibold.ttf", "font/ttf", embedded::font_fraunces_semibold},
};

// Bytes of a row's sample, read from its file by the response thread that writes them.
ResponseBody sample_slice(const AuditionRow& row, std::uint64_t offset, std::uint64_t length) {
  // A row without a sample and an empty slice both give an empty body, so no file is touched for
  // them.
  if (!row.sample_file || length == 0) return ResponseBody(std::string());
  return ResponseBody(row.sample_file, offset, length);
}

void send_plain(const ReviewRequest& request, unsigned status, std::string_view body) {
  send_review_response(request, status, "text/plain", std::string(body));
}

// Runs the continuation to its end on the engine's runtime; the server never waits for it.
Status start_continuation_thread(const asio::any_io_executor& executor, const EngineContext& context,
                                 const std::filesystem::path& session_folder, const ReviewContinuation& continuation) {
  try {
    // The closure owns copies of the context, folder and continuation because the detached thread
    // can outlive the loop. They stay alive until the spawned task has ended, since this thread
    // blocks on its future.
    std::thread([executor, context, session_folder, continuation] {
      platform::set_current_thread_name(kContinuationThreadName);
      // Completed by a handler on the task's strand, not a use_future token: that would
      // start Asio's system thread pool.
      auto done = std::make_shared<std::promise<Status>>();
      auto ended = done->get_future();
      asio::co_spawn(make_task_strand(executor), continuation(context, session_folder),
                     [done](std::exception_ptr failure, Status outcome) {
                       // An exception that escapes the task travels through the promise and is
                       // thrown again by ended.get(), where it becomes an Error. Both kinds of
                       // failure therefore reach the same diagnostic line, the one place they are
                       // told, as no caller waits for the outcome.
                       if (failure) {
                         done->set_exception(failure);
                       } else {
                         done->set_value(std::move(outcome));
                       }
                     });
      Status outcome;
      try {
        outcome = ended.get();
      } catch (const std::exception& failure) {
        outcome = Error(failure.what());
      }
      if (!outcome.ok()) write_diagnostic_line("Zuvo review continuation: " + outcome.error().single_line());
    }).detach();
  } catch (const std::system_error& failure) {
    return Error::from_error_code(failure.code()).context("cannot start the review continuation");
  }
  return {};
}

// Everything the serving loop holds; touched by the loop's thread only.
class ReviewServingLoop {
 public:
  ReviewServingLoop(const EngineContext& context, asio::any_io_executor executor, ReviewServerHooks hooks,
                    ReviewServerOptions options)
      : context_(context), executor_(std::move(executor)), hooks_(std::move(hooks)), options_(std::move(options)) {}

  // Blocks in pop() until a request arrives and returns success once the queue yields none.
  // Answers such as 403 or 404 leave the status ok and the loop running; an error status finishes
  // the current exchange and stops the serving.
  Status run(ReviewRequestQueue& queue) {
    while (auto request = queue.pop()) {
      Status answered = answer(*request);
      if (!answered.ok()) {
        if (request->exchange) request->exchange->finish(true);
        return answered;
      }
    }
    return {};
  }

  Status start_continuation() {
    if (!session_folder_) return Error("missing session");
    return start_continuation_thread(executor_, context_, *session_folder_, hooks_.continue_review);
  }

  // Filled by serve_review_task before the loop's thread exists, which is why no lock guards these
  // members. Once serving, answer_form is the one method that changes them.
  std::string host_;
  std::string review_url_;
  std::string form_token_;
  std::string current_review_path_;
  std::string source_label_;
  bool saved_ = false;
  std::vector<AuditionRow> rows_;
  OverviewWaveform overview_;
  SelectedRowSet selected_;
  // Empty for a review without hand-off. When set, session_path_ holds the same folder as a
  // display path for the page and the ready line.
  std::optional<std::filesystem::path> session_folder_;
  std::optional<std::string> session_path_;

 private:
  // Host must be present and match exactly. Origin and Sec-Fetch-Site are compared only when sent,
  // because a browser may leave them out of a plain navigation. An Origin of "null" differs from
  // the review URL and is refused.
  bool passes_guard(const ReviewRequest& request) const {
    const auto host = find_header(request, "Host");
    if (!host || *host != host_) return false;
    if (const auto origin = find_header(request, "Origin"); origin && *origin != review_url_) return false;
    if (const auto site = find_header(request, "Sec-Fetch-Site"); site && *site == "cross-site") return false;
    return true;
  }

  Status answer(const ReviewRequest& request) {
    if (!passes_guard(request)) {
      send_plain(request, 403, "Local same-origin requests only");
      return {};
    }
    if (request.method == "GET") {
      if (request.target == "/") {
        answer_page(request);
        return {};
      }
      if (request.target == "/result") return answer_result(request);
      if (request.target.starts_with("/audio/")) {
        answer_audio(request);
        return {};
      }
      // The targets with behaviour of their own are tried first, then the table. A GET that
      // matches nothing falls through to the 404 below, as does a POST to another target or a
      // different method.
      for (const auto& asset : kReviewAssets) {
        if (request.target == asset.target) {
          send_review_response(request, 200, asset.content_type, std::string(asset.bytes()));
          return {};
        }
      }
    } else if (request.method == "POST" && request.target == "/") {
      return answer_form(request);
    }
    send_plain(request, 404, "Not found");
    return {};
  }

  void answer_page(const ReviewRequest& request) {
    std::string page = hooks_.render_page(ReviewPageInput{rows_, overview_, selected_, form_token_,
                                                          current_review_path_, saved_, source_label_,
                                                          session_folder_, session_path_, options_.auto_render});
    send_review_response(request, 200, "text/html; charset=utf-8", std::move(page));
  }

  Status answer_form(const ReviewRequest& request) {
    // Asked again for every POST, because the session folder can change while the page is open. It
    // comes before the checks of the body, so a submitted session answers this 409 even to a
    // malformed form.
    if (session_folder_ && is_review_submitted(*session_folder_)) {
      send_plain(request, 409, "Already submitted. Start a new review to revise these choices.");
      return {};
    }
    if (!request.form_body_declared) {
      send_plain(request, 400, "Invalid form type or size");
      return {};
    }
    // The input borrows the loop's token, path and rows, so these members may change only after
    // the handler has returned. The result owns its values, and the moves below rely on that.
    // Invalid UTF-8 never reaches the handler and takes the same 409 path as its refusals.
    Result<SavedReviewForm> saved =
        is_valid_utf8(request.body)
            ? hooks_.handle_form(
                  ReviewFormInput{request.body, context_, rows_, form_token_, current_review_path_, session_folder_})
            : Result<SavedReviewForm>(Error("stream did not contain valid UTF-8", ErrorKind::invalid_input));
    if (!saved.ok()) {
      send_review_response(request, 409, "text/plain; charset=utf-8",
                           "Selections not saved: " + saved.error().message() + ". Return to the review page and reload.");
      return {};
    }
    // Every row is overwritten, so a range saved earlier does not linger. With five rows and three
    // selections returned, rows 3 and 4 end up with none.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      rows_[i].saved_selection = i < saved->selections.size() ? saved->selections[i] : std::nullopt;
    }
    selected_ = std::move(saved->selected);
    current_review_path_ = std::move(saved->review_path);
    form_token_ = std::move(saved->next_form_token);
    // Runs after the new state is in place and before the redirect. If the thread cannot start,
    // the error leaves from here and run() finishes the exchange without a redirect.
    if (options_.auto_render) ZUVO_TRY(start_continuation());
    // The parent may be gone; the save stands all the same.
    (void)hooks_.write_line(saved_review_line(current_review_path_));
    // 303 makes the browser fetch "/" with GET, so a reload does not post the form again. That GET
    // is answered after this method returns, and so already sees saved_ as true.
    send_review_response(request, 303, "text/plain", std::string(), {{"Location", "/"}});
    saved_ = true;
    return {};
  }

  Status answer_result(const ReviewRequest& request) {
    // Whatever the reason, from no session to a failed open, the browser gets the same 404 text
    // and the cause is dropped.
    auto file = find_review_result(session_folder_, context_);
    if (!file.ok()) {
      send_plain(request, 404, "No completed video available");
      return {};
    }
    return start_result_download(request, std::move(file).value());
  }

  void answer_audio(const ReviewRequest& request) {
    // The rest of the target must parse as a row index. With four rows, "/audio/3" is the last one
    // found and "/audio/4" gets the 404.
    const auto index = parse_unsigned_decimal(std::string_view(request.target).substr(std::string_view("/audio/").size()));
    if (!index || *index >= rows_.size()) {
      send_plain(request, 404, "Unknown preview");
      return;
    }
    const AuditionRow& row = rows_[*index];
    const std::uint64_t length = row.sample_file ? row.sample_size_bytes : 0;
    const auto range_header = find_header(request, "Range");
    if (!range_header) {
      send_review_response(request, 200, row.mime_type, sample_slice(row, 0, length), {{"Accept-Ranges", "bytes"}});
      return;
    }
    const auto range = parse_byte_range(*range_header, length);
    if (!range) {
      // The 416 answer carries the sample's full size, from which a client can form a valid range.
      send_review_response(request, 416, "text/plain", std::string(),
                           {{"Content-Range", "bytes */" + std::to_string(length)}});
      return;
    }
    // Both ends of the range are inclusive, hence the + 1. For a 500-byte sample, start 100 and
    // end 199 send 100 bytes under "bytes 100-199/500".
    send_review_response(request, 206, row.mime_type, sample_slice(row, range->start, range->end - range->start + 1),
                         {{"Content-Range", "bytes " + std::to_string(range->start) + "-" +
                                                std::to_string(range->end) + "/" + std::to_string(length)},
                          {"Accept-Ranges", "bytes"}});
  }

  // Refers to the copy held by serve_review_task, which outlives the loop because the task joins
  // the serving thread before it returns.
  const EngineContext& context_;
  asio::any_io_executor executor_;
  ReviewServerHooks hooks_;
  ReviewServerOptions options_;
};

// Missing hooks take the product's.
ReviewServerHooks completed_hooks(ReviewServerHooks hooks) {
  // Hooks are filled one by one, so a caller can replace a single one and keep the rest.
  // connection_limits and control are left as the caller gave them.
  ReviewServerHooks product = product_review_server_hooks();
  if (!hooks.render_page) hooks.render_page = std::move(product.render_page);
  if (!hooks.handle_form) hooks.handle_form = std::move(product.handle_form);
  if (!hooks.continue_review) hooks.continue_review = std::move(product.continue_review);
  if (!hooks.start_thread) hooks.start_thread = std::move(product.start_thread);
  if (!hooks.write_line) hooks.write_line = std::move(product.write_line);
  return hooks;
}

// A new session folder with its session.json; removed again when the record cannot be written.
Result<std::filesystem::path> create_review_session(const EngineContext& context, const Session& session) {
  TempBuilder builder;
  builder.prefix = std::string(kReviewSessionPrefix);
  TempFolder folder = ZUVO_TRY(create_temp_dir_in(builder, context.artifacts_dir));
  ZUVO_TRY(write_session_record(folder.path() / kSessionFile, session));
  // Until this call the TempFolder still owns the directory, so an early return from the write
  // above takes the folder with it.
  return keep_temp_dir(std::move(folder));
}

Task<Status> serve_review_task(EngineContext context, std::string review_path, std::vector<AuditionRow> rows,
                               OverviewWaveform overview, SelectedRowSet selected, Review review,
                               ReviewServerOptions options, ReviewServerHooks hooks) {
  hooks = completed_hooks(std::move(hooks));
  ZUVO_CO_TRY(hooks.write_line(preparation_stage_line(PreparationStage::starting_server)));

  // The listener opens first because the host, the review URL and the session record all depend on
  // its address. Requests reach the queue only after start() below.
  auto opened = ReviewListener::open(hooks.start_thread, hooks.control, hooks.connection_limits);
  if (!opened.ok()) co_return review_server_error(opened.error());
  std::unique_ptr<ReviewListener> listener = std::move(opened).value();

  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  ReviewServingLoop loop(context, executor, hooks, options);
  loop.host_ = listener->local_host();
  loop.review_url_ = "http://" + loop.host_;
  loop.form_token_ = ZUVO_CO_TRY(new_form_token());
  loop.source_label_ = review_source_label(review.input_path);
  loop.saved_ = !review.removal_intents.empty();

  if (options.resume_session) {
    loop.session_folder_ = *options.resume_session;
  } else if (options.handoff) {
    loop.session_folder_ =
        ZUVO_CO_TRY(create_review_session(context, Session{options.auto_render, review_path, loop.review_url_}));
  }
  if (loop.session_folder_) {
    // Checked for new and resumed folders alike, before the display path is derived from the
    // workspace root.
    if (!is_inside_folder(context.workspace_root, *loop.session_folder_)) {
      co_return refusal("review session folder lies outside the workspace");
    }
    loop.session_path_ = workspace_display_path(context.workspace_root, *loop.session_folder_);
  }

  ReviewReady ready;
  ready.process_id = I64(static_cast<std::int64_t>(::getpid()));
  ready.review_path = review_path;
  ready.review_url = loop.review_url_;
  ready.session_path = loop.session_path_;
  ZUVO_CO_TRY(hooks.write_line(review_ready_line(ready)));

  // Moved only now, since the session record and the ready line above still needed the path. All
  // of this state must be in place before the serving thread starts.
  loop.current_review_path_ = std::move(review_path);
  loop.rows_ = std::move(rows);
  loop.overview_ = std::move(overview);
  loop.selected_ = std::move(selected);
  // A resumed session may have no further form to post, so its continuation starts here instead of
  // in answer_form. A failed start ends the task before any request is served.
  if (options.resume_session && options.auto_render) ZUVO_CO_TRY(loop.start_continuation());

  // The loop blocks for the rest of the process: on a thread of its own, so the runtime's
  // workers stay free even on a one-processor host.
  ReviewRequestQueue queue;
  // Room for one message lets the serving thread leave its outcome and exit even if nobody is
  // receiving yet, or any more after a cancellation. The concurrent kind is needed because sender
  // and receiver run on different threads.
  asio::experimental::concurrent_channel<void(boost::system::error_code, Status)> finished(executor, 1);
  listener->start(queue);
  std::thread serving;
  try {
    // Captures by reference, so the queue, loop and channel must outlive the thread; the join
    // below ensures it.
    serving = std::thread([&] {
      platform::set_current_thread_name("zuvo-review-serve");
      Status outcome = loop.run(queue);
      finished.try_send(boost::system::error_code{}, std::move(outcome));
    });
  } catch (const std::system_error& failure) {
    listener->stop();
    co_return Error::from_error_code(failure.code()).context("cannot start the review server's loop");
  }
  Status outcome;
  try {
    outcome = co_await finished.async_receive(asio::use_awaitable);
  } catch (const boost::system::system_error&) {
    // Cancelled (the child was asked to stop): closing the listener ends the loop after
    // the request it is answering, as a listener failure does.
  }
  // Stopping comes before joining: it is what ends a loop still blocked in pop(), and a join
  // without it could wait forever. After a cancellation outcome keeps its initial success.
  listener->stop();
  serving.join();
  co_return outcome;
}

}  // namespace

Error review_server_error(const Error& cause) {
  Error error = cause;
  error.set_message("local review server: " + cause.message());
  return error;
}

Result<std::string> new_form_token() {
  std::array<unsigned char, kFormTokenBytes> bytes{};
  auto filled = platform::fill_entropy(bytes.data(), bytes.size());
  if (!filled.ok()) {
    Error error = std::move(filled).error();
    error.set_message("secure token generation failed: " + error.message());
    return error;
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  // Each byte gives two digits, high half first, so 0x0a becomes "0a" and the length stays fixed.
  for (const unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0x0f]);
  }
  return token;
}

std::string review_source_label(std::string_view input_path) {
  std::string_view last;
  std::size_t start = 0;
  // The scan keeps the last component that is neither empty nor ".", so "clips/a.mp4/" and
  // "clips/a.mp4/." both give "a.mp4". start ends one past the size, which stops the loop.
  while (start <= input_path.size()) {
    std::size_t end = input_path.find('/', start);
    if (end == std::string_view::npos) end = input_path.size();
    const std::string_view component = input_path.substr(start, end - start);
    if (!component.empty() && component != ".") last = component;
    start = end + 1;
  }
  // A path ending in ".." names no file by itself, so "clips/.." is shown whole, as are "/" and
  // ".".
  if (last.empty() || last == "..") return std::string(input_path);
  return std::string(last);
}

// A plain function rather than a coroutine: the call copies the context into the task's by-value
// parameter at once, so the caller's reference need not last until the task runs.
Task<Status> serve_review(const EngineContext& context, std::string review_path, std::vector<AuditionRow> rows,
                          OverviewWaveform overview, SelectedRowSet selected, Review review,
                          ReviewServerOptions options, ReviewServerHooks hooks) {
  return serve_review_task(context, std::move(review_path), std::move(rows), std::move(overview),
                           std::move(selected), std::move(review), std::move(options), std::move(hooks));
}

}  // namespace zuvo
