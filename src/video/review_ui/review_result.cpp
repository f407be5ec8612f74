#include "video/review_ui/review_result.h"

#include <memory>
#include <vector>

#include "platform/thread_name.h"
#include "video/args/review_handoff_args.h"
#include "video/engine_context.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/response_slots.h"
#include "video/review_ui/review_listener.h"

namespace zuvo {
namespace {

// Read from the file and written to the socket in turns; on the heap, as the thread's stack is small.
constexpr std::size_t kDownloadChunkBytes = 64 * 1024;

}  // namespace

Result<platform::Fd> find_review_result(const std::optional<std::filesystem::path>& session_folder,
                                        const EngineContext& context) {
  if (!session_folder) return Error("no session");
  const Json ready = ZUVO_TRY(read_session_file_whole(*session_folder, stage_file_name(ProgressStage::ready)));
  const ProgressArgs record = ZUVO_TRY(read_record<ProgressArgs>(ready));
  if (!record.output_path) return Error("no result");
  const std::filesystem::path checked = ZUVO_TRY(check_review_result(context, *record.output_path));
  return platform::open_read_only_no_follow(checked);
}

void respond_with_attachment(const ReviewRequest& request, platform::Fd file) {
  const auto& exchange = request.exchange;
  std::optional<std::uint64_t> length;
  if (const auto status = platform::status_of_open_file(file.get()); status.ok()) length = status->size_bytes;
  bool written = exchange->write(response_head(200, {{"Content-Disposition", "attachment"}}, length), {});
  std::uint64_t sent = 0;
  if (written) {
    std::vector<char> chunk(kDownloadChunkBytes);
    while (!length || sent < *length) {
      const auto read = platform::read_some(file.get(), chunk.data(), chunk.size());
      if (!read.ok() || *read == 0) break;
      if (!exchange->write({}, std::string_view(chunk.data(), *read))) {
        written = false;
        break;
      }
      sent += *read;
    }
  }
  file.reset();
  give_back_response_slot();
  // A close-delimited body, a short file or a failed write leaves nothing to read on after.
  exchange->finish(!written || !length || sent != *length);
}

Status start_result_download(const ReviewRequest& request, platform::Fd file) {
  if (!take_response_slot()) {
    file.reset();
    send_review_response(request, 503, "text/plain", "Too many active downloads; retry shortly");
    return {};
  }
  // std::function needs a copyable body: the descriptor travels in a shared holder.
  auto held = std::make_shared<platform::Fd>(std::move(file));
  Status started = request.exchange->starter()({kResultThreadName, std::nullopt}, [request, held] {
    platform::set_current_thread_name(kResultThreadName);
    respond_with_attachment(request, std::move(*held));
  });
  if (!started.ok()) {
    give_back_response_slot();
    request.exchange->finish(true);
    return std::move(started).error().context("cannot start the result download");
  }
  return {};
}

}  // namespace zuvo
