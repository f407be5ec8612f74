/*
 * Picks the mode from the argument count and the first argument, then checks the optional flags at
 * their fixed places. Session and file names are copied as given, with no look at the file system.
 */
#include "main/mode_selection.h"

namespace zuvo {

Result<EngineMode> select_mode(const std::vector<std::string>& args) {
  const std::size_t n = args.size();
  if (n == 0) return EngineMode(McpMode{});
  const std::string& flag = args[0];
  if (flag == "--continue-review" && n == 2) return EngineMode(ContinuationMode{args[1]});
  if (flag == "--review-ui" && n >= 3 && n <= 5) {
    ReviewPageMode mode{args[1], args[2]};
    // With five arguments both tests run, so `--auto-render` is accepted only behind `--handoff`;
    // as the fourth argument it gives the usage error.
    if (n >= 4) {
      if (args[3] != "--handoff") return Error(std::string(kUsage), ErrorKind::invalid_input);
      mode.handoff = true;
    }
    if (n == 5) {
      if (args[4] != "--auto-render") return Error(std::string(kUsage), ErrorKind::invalid_input);
      mode.auto_render = true;
    }
    return EngineMode(mode);
  }
  if (flag == "--resume-review-ui" && (n == 3 || n == 4)) {
    ResumeMode mode{args[1], args[2]};
    if (n == 4) {
      if (args[3] != "--auto-render") return Error(std::string(kUsage), ErrorKind::invalid_input);
      mode.auto_render = true;
    }
    return EngineMode(mode);
  }
  return Error(std::string(kUsage), ErrorKind::invalid_input);
}

}  // namespace zuvo
