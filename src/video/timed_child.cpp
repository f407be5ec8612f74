#include "video/timed_child.h"

#include <vector>

#include "base/text.h"

namespace zuvo {

Task<Result<platform::ChildOutput>> run_timed_child(std::shared_ptr<PerformanceReport> report,
                                                    PerformanceStage stage, platform::ChildCommand command) {
  // Begun before the start, so the launch itself is measured.
  const std::uint64_t event = begin_stage_event(*report, stage);
  command.discard_stdout = false;
  command.discard_stderr = false;
  auto output = co_await platform::run_child(std::move(command));
  if (!output.ok()) {
    // A cancelled run did not fail to launch; its event stays running.
    if (output.error().kind() != ErrorKind::cancelled) {
      finish_stage_event(*report, event, StageOutcome::launch_failed, std::nullopt, {});
    }
    co_return std::move(output).error();
  }
  const platform::ChildExit& exit = output->exit;
  finish_stage_event(*report, event, exit.success() ? StageOutcome::succeeded : StageOutcome::failed, exit.code,
                     output->stderr_bytes);
  co_return output;
}

std::string stderr_excerpt(std::string_view stderr_bytes) {
  const std::string text = utf8_lossy(stderr_bytes);
  std::vector<std::string_view> kept;
  for (const auto line : split_lines(text)) {
    if (!is_blank(line)) kept.push_back(line);
  }
  const std::size_t first = kept.size() > kStderrExcerptMaxLines ? kept.size() - kStderrExcerptMaxLines : 0;
  std::string excerpt;
  for (std::size_t i = first; i < kept.size(); ++i) {
    if (i > first) excerpt += kStderrExcerptSeparator;
    excerpt += kept[i];
  }
  return excerpt;
}

}  // namespace zuvo
