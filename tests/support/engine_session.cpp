/*
 * Runs the engine as a child process and exchanges newline-ended JSON-RPC lines with it through
 * two pipes. The constructor spawns it and keeps its id and pipe ends; send writes to one pipe,
 * and receive reads from the other, passing the same buffer to each read. wait_for_exit and the
 * destructor share pid_: a positive id means the child is still to be reaped, and -1 means there
 * is nothing left to kill.
 */
#include "support/engine_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

#include "platform/process_spawn.h"
#include "support/line_reader.h"

namespace zuvo::testing {

EngineSession::EngineSession(const std::filesystem::path& engine, const std::filesystem::path& root,
                             const std::vector<std::string>& environment) {
  // env(1) sets the engine's variables without touching this process's environment, then
  // becomes the engine, so the child's id is the engine's.
  platform::ChildCommand command;
  // env takes the leading NAME=value words as assignments and the first word without "=" as the
  // program, so the engine's path comes last and must hold no "=". Assignments apply in order, so
  // a MARLET_ROOT in `environment` overrides `root`.
  command.args = {"MARLET_ROOT=" + root.string()};
  command.args.insert(command.args.end(), environment.begin(), environment.end());
  command.args.push_back(engine.string());
  command.stdin_bytes = "";  // a pipe of our own
  command.discard_stderr = true;
  auto spawned = platform::spawn_child("/usr/bin/env", command);
  if (!spawned.ok()) throw std::runtime_error("cannot start the engine: " + spawned.error().single_line());
  pid_ = spawned->pid;
  input_ = std::move(spawned->stdin_write);
  output_ = std::move(spawned->stdout_read);
}

EngineSession::~EngineSession() {
  // A result of 0 means the child still runs; one that has already ended is reaped by this very
  // call and needs no signal.
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void EngineSession::send(std::string_view line) {
  const std::string framed = std::string(line) + "\n";
  if (!platform::write_all(input_.get(), framed).ok()) throw std::runtime_error("the engine's input is closed");
}

std::string EngineSession::receive(std::chrono::milliseconds deadline) {
  return next_line(output_.get(), buffered_, deadline).value_or("");
}

Json EngineSession::receive_json() {
  const std::string line = receive();
  return line.empty() ? Json() : Json::parse(line);
}

void EngineSession::initialize() {
  send(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":"2025-11-25",)"
       R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  if (receive_json()["id"] != "init") throw std::runtime_error("the engine did not answer initialize");
  send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

std::string EngineSession::tool_call(const Json& id, std::string_view tool, const Json& arguments) {
  return to_compact_json(Json{{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", arguments}}}});
}

std::optional<int> EngineSession::wait_for_exit(std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    int status = 0;
    rusage usage{};
    // wait4 reaps like waitpid but also hands over the resource usage, which is gone once the
    // child is reaped.
    const pid_t ended = ::wait4(pid_, &status, WNOHANG, &usage);
    if (ended == pid_) {
      pid_ = -1;
      peak_resident_kilobytes_ = usage.ru_maxrss;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // An engine ended by SIGKILL (9) gives 137.
      return 128 + WTERMSIG(status);
    }
    // Checked after the poll, so even a zero deadline looks at the child once.
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace zuvo::testing
