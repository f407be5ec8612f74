#include "video/tools/video_wait_audio_review.h"

#include "platform/file_lock.h"
#include "video/engine/engine_context.h"
#include "video/review_handoff/review_wait.h"
#include "video/review_handoff/session_files.h"

namespace zuvo {
namespace {

constexpr std::string_view kWaitAudioReviewDescription =
    "Keep the chat ACTIVE after opening review: wait up to 30 seconds, repeat pending waits without ending the turn. "
    "Only an in-flight wait is shown as chat connected. On submitted, immediately acknowledge the exact revision "
    "using video_acknowledge_audio_review stage received and tell the user IN CHAT that their choices arrived, "
    "before further work. Reading alone is not acknowledgement. Respect execution_owner: local_clean_preview_worker "
    "owns rendering; never duplicate it. A stopped host cannot be woken by this portable MCP tool. wait_seconds=0 "
    "reads immediately. Saved choices survive restarts.";

// The whole wait holds a shared lock on host-wait.lock, which is how the review page
// sees that the chat is connected; a cancelled call closes the file and lets go at once.
Task<OperationOutcome> video_wait_audio_review(SharedContext context, WaitArgs args) {
  // The bound first, so a refused call leaves no lock file behind.
  if (args.wait_seconds > kMaxWaitSeconds) co_return refusal("wait_seconds must be 0..30");
  const auto folder = ZUVO_CO_TRY(resolve_session_folder(*context, args.session_path, "session outside artifacts"));
  const platform::Fd lock = ZUVO_CO_TRY(platform::open_lock_file(folder / kHostWaitLock));
  auto locking = platform::lock_file_waiting(lock.get(), platform::LockKind::shared);
  auto locked = co_await std::move(locking);
  if (!locked.ok()) co_return std::move(locked).error();
  auto waiting = wait_audio_review(*context, std::move(args));
  auto status = co_await std::move(waiting);
  if (!status.ok()) co_return std::move(status).error();
  co_return OrderedJson(std::move(status).value());
}

}  // namespace

ToolRegistration video_wait_audio_review_tool() {
  return make_tool<WaitArgs>("video_wait_audio_review", kWaitAudioReviewDescription, kReadOnlyHints,
                             video_wait_audio_review);
}

}  // namespace zuvo
