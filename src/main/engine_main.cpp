#include "main/engine_main.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/text.h"
#include "main/engine_config.h"
#include "main/environment.h"
#include "main/exit_report.h"
#include "main/mode_selection.h"
#include "main/resume_mode.h"
#include "main/update_lock.h"
#include "mcp/server.h"
#include "video/engine/engine_context.h"
#include "video/engine/engine_server.h"
#include "video/review_handoff/clean_preview_worker.h"
#include "video/review_ui/review_preparation.h"

namespace zuvo {
namespace {

// A closed standard stream would let the next open() take its number.
void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
      }
    }
  }
}

Result<std::vector<std::string>> collect_arguments(const std::vector<std::string>& raw_args) {
  for (const auto& arg : raw_args) {
    if (!is_valid_utf8(arg)) {
      return Error("command-line argument is not valid Unicode: " + quote_os_string(arg), ErrorKind::invalid_input);
    }
  }
  return raw_args;
}

Task<void> stop_signal_received(asio::signal_set& signals) {
  co_await signals.async_wait(asio::use_awaitable);
}

// SIGTERM and SIGINT end a review child as a closed listener does, with an exit of 0: the
// review is cancelled, so a preparation's FFmpeg run is killed and its temporary file
// removed, and a server stops serving; nothing of the child's own stays in the temporary
// folder.
Task<Status> until_stop_signal(Task<Status> review) {
  using namespace asio::experimental::awaitable_operators;
  // Watched before the review starts: a signal that comes while it starts its first runs
  // (the overview's among them, with its temporary file) is kept for the wait.
  asio::signal_set signals(co_await asio::this_coro::executor, SIGTERM, SIGINT);
  auto stopping = stop_signal_received(signals);
  auto ended = co_await (std::move(review) || std::move(stopping));
  if (ended.index() == 1) co_return ok_status();
  co_return std::get<0>(std::move(ended));
}

Task<Status> run_mode(const EngineMode& mode, std::shared_ptr<const EngineContext> context) {
  if (std::holds_alternative<McpMode>(mode)) {
    EngineServer server(std::move(context));
    // SIGTERM and SIGINT end the session as the end of standard input does: running calls
    // are cancelled, their children killed and their outputs removed, and the exit is 0.
    // (g++ 12 mishandles a braced temporary in a co_await expression: named first.)
    std::vector<int> stop_signals = {SIGTERM, SIGINT};
    auto serving = mcp::serve(server, EngineServer::identity(), STDIN_FILENO, STDOUT_FILENO, std::move(stop_signals));
    co_return co_await std::move(serving);
  }
  if (const auto* page = std::get_if<ReviewPageMode>(&mode)) {
    auto opening = until_stop_signal(open_audio_review(std::nullopt, *context, page->review, page->presentation,
                                                       page->handoff, page->auto_render));
    co_return co_await std::move(opening);
  }
  if (const auto* resume = std::get_if<ResumeMode>(&mode)) {
    auto resuming =
        until_stop_signal(resume_review_page(*context, resume->session, resume->presentation, resume->auto_render));
    co_return co_await std::move(resuming);
  }
  const auto& continuation = std::get<ContinuationMode>(mode);
  auto continuing = continue_review(*context, continuation.session);
  co_return co_await std::move(continuing);
}

}  // namespace

Task<Status> async_main(std::vector<std::string> raw_args) {
  UpdateLock update_lock = ZUVO_CO_TRY(acquire_update_lock());
  const EngineConfig config = ZUVO_CO_TRY(read_engine_config());
  // g++ 12 destroys a braced temporary in a co_await expression twice: name it first.
  EngineContextOptions options;
  auto built = co_await build_engine_context(config.workspace_root, config.whisper_model, std::move(options));
  if (!built.ok()) co_return std::move(built).error();
  EngineContext completed = set_encoder_mode(std::move(built).value(), config.encoder);
  completed.audio_tagging_dir = config.audio_tagging_dir;
  completed.decoder = config.decoder;
  completed.transcription = config.transcription;
  auto context = std::make_shared<const EngineContext>(std::move(completed));

  Status outcome;
  {
    const auto args = collect_arguments(raw_args);
    const auto mode = args.ok() ? select_mode(args.value()) : Result<EngineMode>(args.error());
    if (mode.ok()) {
      outcome = co_await run_mode(mode.value(), context);
    } else {
      outcome = mode.error();
    }
  }
  // The context goes before the update lock: an updater may start once the lock is closed.
  context.reset();
  update_lock.release();
  co_return outcome;
}

int engine_entry(int argc, char** argv) {
  open_closed_standard_streams();
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> raw_args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Status outcome;
  try {
    Runtime runtime(online_processors());
    outcome = runtime.block_on(async_main(std::move(raw_args)));
    runtime.shutdown();
  } catch (const std::exception& failure) {
    outcome = Error(std::string("the async runtime failed: ") + failure.what());
  }
  return report_exit(outcome);
}

}  // namespace zuvo
