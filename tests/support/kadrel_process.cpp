/*
 * Runs one child process through a shell and owns it until it is reaped. The constructor builds
 * the command and keeps the pid and the read end of the output pipe, line() draws from that pipe,
 * and wait() collects the status and gives up the pid, which leaves the destructor nothing to
 * kill.
 */
#include "support/kadrel_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <stdexcept>

#include "platform/process_spawn.h"
#include "support/line_reader.h"
#include "support/shell_command.h"
#include "support/stub_program.h"

namespace zuvo::testing {

KadrelProcess::KadrelProcess(const std::filesystem::path& engine, const std::filesystem::path& root,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& stderr_file, const std::vector<std::string>& environment) {
  // exec replaces the shell with env, which in turn becomes the engine, so pid_ stays the engine's
  // own.
  std::string script = "exec /usr/bin/env MARLET_ROOT=" + shell_quoted(root.string());
  for (const auto& setting : environment) script += " " + shell_quoted(setting);
  script += " " + shell_quoted(engine.string());
  for (const auto& arg : args) script += " " + shell_quoted(arg);
  script += " 2>" + shell_quoted(stderr_file.string());
  auto command = shell_command(script);
  command.discard_stderr = true;
  auto spawned = platform::spawn_child(command.program, command);
  if (!spawned.ok()) throw std::runtime_error(spawned.error().single_line());
  pid_ = spawned->pid;
  output_ = std::move(spawned->stdout_read);
}

KadrelProcess::~KadrelProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> KadrelProcess::line(std::chrono::milliseconds deadline) {
  return next_line(output_.get(), buffered_, deadline);
}

int KadrelProcess::wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // The system may reuse a reaped pid, so the destructor must not signal it.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zuvo::testing
