/*
 * Puts the child's run inside a time bound and awaits the two as one task, passing the bounded
 * result on unchanged.
 */
#include "video/acceleration/bounded_probe.h"

#include "base/time_bound.h"

namespace zuvo {

Task<Result<std::optional<platform::ChildOutput>>> run_bounded_probe(platform::ChildCommand command,
                                                                      std::chrono::milliseconds timeout) {
  auto running = platform::run_child(std::move(command));
  auto bounded = within_time(std::move(running), timeout);
  co_return co_await std::move(bounded);
}

}  // namespace zuvo
