// The macOS stand-ins of tests/standins/macos seen from a test: a private state
// folder holding their call log, their answer queues and the recording engine's
// record. The stand-ins find it through one environment variable, which the
// built pellan inherits from /usr/bin/env and in-process tests set in wrappers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "standins/macos/standin_records.h"

namespace zuvo::testing {

// Scripted answers: text on standard output and exit 0; an exit status with a
// message on standard error; death by a signal.
standins::ScriptedAnswer standin_prints(std::string stdout_bytes);
standins::ScriptedAnswer standin_exits(int code, std::string stderr_bytes = "");
standins::ScriptedAnswer standin_killed(int signal);

// The stand-in of `program` in the build tree (a link to the multi-call program).
std::filesystem::path macos_standin(std::string_view program);

class MacosStandins {
 public:
  // Creates `state_folder`.
  explicit MacosStandins(std::filesystem::path state_folder);

  const std::filesystem::path& state_folder() const { return state_folder_; }
  // "ZUVO_MACOS_STANDIN_STATE=<folder>", for /usr/bin/env.
  std::string environment_entry() const;

  // Queues the next answer of `program`; calls beyond the queue exit 0 with no output.
  void queue(std::string_view program, standins::ScriptedAnswer answer) const;
  // Every recorded call, in order; empty when none was made.
  std::vector<standins::RecordedCall> calls() const;
  // What the recording kadrel saw; fails the calling test when it never ran.
  standins::EngineRecord engine_record() const;

  // A script at `folder`/`program` that points the stand-in at this state and runs it.
  std::filesystem::path wrapper(const std::filesystem::path& folder, std::string_view program) const;

 private:
  std::filesystem::path state_folder_;
};

}  // namespace zuvo::testing
