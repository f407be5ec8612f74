/*
 * Streams a child's standard error into a temporary file and gives that file a name on demand. The
 * log and the callback it attaches share one state. A failed write does not stop the child; it is
 * remembered and returned by publish.
 */
#include "video/caption_render/caption_stderr_log.h"

#include <variant>

#include "platform/files.h"

namespace zuvo {
namespace {

// As the log was always created: readable beside the other artifacts, under the umask.
constexpr std::uint32_t kLogPermissions = 0666;

}  // namespace

Result<CaptionStderrLog> CaptionStderrLog::create_in(const std::filesystem::path& folder) {
  TempBuilder builder;
  builder.permissions = kLogPermissions;
  auto file = ZUVO_TRY(create_temp_file_with(builder, folder));
  return CaptionStderrLog(std::make_shared<State>(State{std::move(file), std::nullopt}));
}

void CaptionStderrLog::attach(platform::ChildCommand& command) const {
  // Captures the shared state, not this, so the log object can be moved after attaching.
  command.copy_stderr = [state = state_](std::string_view bytes) {
    if (state->failure) return;
    if (auto written = platform::write_all(state->file.fd(), bytes); !written.ok()) {
      state->failure = std::move(written).error();
    }
  };
}

Status CaptionStderrLog::publish(const std::filesystem::path& target) && {
  if (state_->failure) return *state_->failure;
  // Flushed before the rename, so the published name does not appear ahead of its contents.
  ZUVO_TRY(platform::full_flush(state_->file.fd()));
  auto persisted = persist_temp_file_noclobber(std::move(state_->file), target);
  if (auto* failed = std::get_if<PersistError>(&persisted)) return std::move(*failed).into_error();
  return {};
}

}  // namespace zuvo
