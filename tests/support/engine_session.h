// The built engine as a process of its own, driven line by line over its standard input
// and output, for tests that abuse the protocol or signal the engine mid-call.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/files.h"

namespace zuvo::testing {

class EngineSession {
 public:
  // Starts `engine` (the built kadrel) over `root` with `environment` ("NAME=value") added
  // to this process's.
  EngineSession(const std::filesystem::path& engine, const std::filesystem::path& root,
                const std::vector<std::string>& environment = {});
  // Kills and reaps the engine if it still runs.
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  pid_t pid() const { return pid_; }

  // Writes `line` and a line break.
  void send(std::string_view line);
  // Ends the session as a client does: the engine reads the end of its input.
  void close_input() { input_.reset(); }
  // The next line the engine writes, or "" when none comes within the deadline.
  std::string receive(std::chrono::milliseconds deadline = std::chrono::seconds(60));
  // The next line, parsed; a null value when none comes.
  Json receive_json();
  // The handshake: initialize, its answer, and the initialized notification.
  void initialize();
  // A tools/call request line.
  static std::string tool_call(const Json& id, std::string_view tool, const Json& arguments);

  // Waits for the engine to end: its exit status, or 128 + the signal that ended it;
  // none when it still runs at the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds deadline = std::chrono::seconds(60));

  // The largest resident set in kilobytes of the engine and of every child it waited for, as
  // the system counts them when wait_for_exit reaps the engine; none before that.
  std::optional<long> peak_resident_kilobytes() const { return peak_resident_kilobytes_; }

 private:
  pid_t pid_ = -1;
  std::optional<long> peak_resident_kilobytes_;
  platform::Fd input_;
  platform::Fd output_;
  std::string buffered_;
};

}  // namespace zuvo::testing
