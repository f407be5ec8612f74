// Runs one child process: arguments as a vector (never a shell), standard
// input from /dev/null unless bytes are given, standard output and error
// drained concurrently, standard error kept only in part (child_stderr.h). A
// cancelled or destroyed awaiting task kills and reaps the child.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_stderr.h"

namespace zuvo::platform {

struct ChildCommand {
  // An absolute path, or a bare name looked up on the search path.
  std::filesystem::path program;
  std::vector<std::string> args;
  // Piped to the child's standard input; none means /dev/null.
  std::optional<std::string> stdin_bytes;
  // A pipe that the caller writes while the child runs (run_child_pipeline).
  bool stdin_streamed = false;
  std::optional<std::filesystem::path> working_directory;
  bool discard_stdout = false;
  bool discard_stderr = false;
  // Both standard output and error appended to this open file, handed to the child as
  // descriptors 1 and 2 in place of pipes; the caller's descriptor stays the caller's.
  std::optional<int> output_file;
  // A session of its own and no parent-death signal: the child outlives its starter and
  // is out of reach of its terminal. Started with spawn_child alone and never awaited.
  bool detached = false;
  // No parent-death signal, but the starter's session: a child that may outlive the
  // engine (the review child). Started with spawn_child alone.
  bool outlives_parent = false;
  // The child's standard error is the engine's own, neither piped nor discarded.
  bool inherit_stderr = false;
  // The child's whole environment as "NAME=value" entries; none means the engine's own.
  // Built by the caller, so the threaded engine never changes its own environment.
  std::optional<std::vector<std::string>> environment;
  // The lines of a piped standard error the caller reads; without a filter only the last
  // non-blank lines stay.
  StderrLineFilter keep_stderr_line;
  // Each piece of a piped standard error as it arrives.
  StderrCopy copy_stderr;
  // Each piece of a piped standard output as it arrives, in place of `stdout_bytes`, for
  // a caller that reads a long answer as it streams.
  PipePieces take_stdout;
};

struct ChildExit {
  std::optional<int> code;
  std::optional<int> signal;
  bool core_dumped = false;

  bool success() const { return code && *code == 0; }
  // "exit status: N" or "signal: N (SIGNAME)", then " (core dumped)" when it did.
  std::string describe() const;
};

struct ChildOutput {
  ChildExit exit;
  std::string stdout_bytes;
  ChildStderr stderr_lines;
};

// A run that the awaiting task's cancellation may have cut short.
struct ChildRun {
  ChildOutput output;
  // Cancelled: the child was killed (unless it had ended already) and reaped;
  // `output` holds its exit as observed and what it wrote until then.
  bool cancelled = false;
};

// Resolves a bare name through PATH; a path with a "/" is taken as it is.
Result<std::filesystem::path> find_program(const std::filesystem::path& program);

// Fails only when the child cannot be started (the launch error) or when the
// awaiting task is cancelled (kind `cancelled`); a child that ran reports its exit.
Task<Result<ChildOutput>> run_child(ChildCommand command);

// As run_child, but a cancelled run is not an error: it gives what was seen of
// the child, for callers that account for every run.
Task<Result<ChildRun>> run_child_observed(ChildCommand command);

// "SIGKILL" for 9; "signal N" style fallbacks are the caller's business.
std::string signal_name(int signal);

}  // namespace zuvo::platform
