// The engine's side of the review child's start-up: the child started from the engine's
// own executable, its standard output read line by line (milestones, then one ready
// line) within bounds, and the ready child handed to a background task that drains and
// reaps it. A child abandoned during start-up is killed and reaped before the failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include <boost/asio/readable_pipe.hpp>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/args/open_args.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kMaxStartupLines = 105;
// A line's newline included.
inline constexpr std::size_t kMaxStartupLineBytes = 16'384;
inline constexpr std::chrono::milliseconds kStartupLineTimeout{30'000};
inline constexpr std::size_t kDrainBlockBytes = 8192;

struct ReviewChildLauncher {
  // The engine's own executable in the product; a stand-in in tests.
  std::filesystem::path program;
  // Each line restarts it.
  std::chrono::milliseconds line_timeout = kStartupLineTimeout;
};

// "--review-ui", the two paths exactly as given, "--handoff" and "--auto-render" when
// asked; the engine's environment with MARLET_ROOT set to the canonical workspace root;
// standard input from /dev/null, standard output piped, standard error the engine's, and
// no parent-death signal: the child outlives the engine.
platform::ChildCommand review_child_command(const EngineContext& context, const OpenArgs& args,
                                            const std::filesystem::path& program);

// Reads lines until the ready line and gives it: each milestone printed as "Zuvo review
// preparation: " and its stage's display name on standard error; at most 105 lines of
// at most 16,384 bytes, each within `line_timeout`, UTF-8 text. A failure line instead of
// the ready line fails with the child's own reason. Leaves the child alone.
Task<Result<Json>> read_review_startup(asio::readable_pipe& output, std::chrono::milliseconds line_timeout);

// Reads and discards the child's output in blocks of 8,192 bytes until its end or a
// read error, then reaps the child. Nothing waits for it.
Task<void> drain_review_child(pid_t pid, asio::readable_pipe output);

// Starts the child, reads its start-up protocol and gives the ready object, the child
// then belonging to a detached drain task. Every failure after the start kills and
// reaps the child first.
Task<Result<Json>> start_review_child(const EngineContext& context, const OpenArgs& args,
                                      const ReviewChildLauncher& launcher);

}  // namespace zuvo
