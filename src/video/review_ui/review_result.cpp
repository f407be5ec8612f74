/*
 * Hands the finished video of a session to the browser as a download. find_review_result turns the
 * session's ready record into an open descriptor, and start_result_download moves that descriptor
 * to a new thread, where respond_with_attachment writes it out. A response slot is taken before
 * the thread starts and must come back exactly once on either path: at the end of the body, or at
 * the failed start.
 */
#include "video/review_ui/review_result.h"

#include <memory>

#include "platform/thread_name.h"
#include "video/args/review_handoff_args.h"
#include "video/engine/engine_context.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/response_slots.h"
#include "video/review_ui/review_listener.h"

namespace zuvo {

Result<platform::Fd> find_review_result(const std::optional<std::filesystem::path>& session_folder,
                                        const EngineContext& context) {
  if (!session_folder) return Error("no session");
  const Json ready = ZUVO_TRY(read_session_file_whole(*session_folder, stage_file_name(ProgressStage::ready)));
  const ProgressArgs record = ZUVO_TRY(read_record<ProgressArgs>(ready));
  if (!record.output_path) return Error("no result");
  // The path opened is the one the check returned, not the one the record named.
  const std::filesystem::path checked = ZUVO_TRY(check_review_result(context, *record.output_path));
  return platform::open_read_only_no_follow(checked);
}

void respond_with_attachment(const ReviewRequest& request, platform::Fd file) {
  const auto& exchange = request.exchange;
  std::optional<std::uint64_t> length;
  if (const auto status = platform::status_of_open_file(file.get()); status.ok()) length = status->size_bytes;
  bool written = false;
  {
    // The inner scope destroys the body before the slot is given back.
    const ResponseBody body(std::make_shared<const platform::Fd>(std::move(file)), 0, length);
    written = exchange->write(response_head(200, {{"Content-Disposition", "attachment"}}, length), body);
  }
  give_back_response_slot();
  // A close-delimited body, a short file or a failed write leaves nothing to read on after.
  exchange->finish(!written || !length);
}

Status start_result_download(const ReviewRequest& request, platform::Fd file) {
  if (!take_response_slot()) {
    file.reset();
    send_review_response(request, 503, "text/plain", "Too many active downloads; retry shortly");
    return {};
  }
  // std::function needs a copyable body: the descriptor travels in a shared holder.
  auto held = std::make_shared<platform::Fd>(std::move(file));
  // The request is captured by value because the thread can outlive the caller's reference.
  Status started = request.exchange->starter()({kResultThreadName, std::nullopt}, [request, held] {
    platform::set_current_thread_name(kResultThreadName);
    respond_with_attachment(request, std::move(*held));
  });
  // The body that would return the slot never ran, so it is returned here.
  if (!started.ok()) {
    give_back_response_slot();
    request.exchange->finish(true);
    return std::move(started).error().context("cannot start the result download");
  }
  return {};
}

}  // namespace zuvo
