// Two children joined through the engine: what the first writes on its standard output
// passes through the engine, which may change it, into the second's standard input. Both
// run at once, so neither the source's output nor the sink's input is ever held whole.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"

namespace zuvo::platform {

// What the engine does with the bytes on their way.
class StreamRelay {
 public:
  virtual ~StreamRelay() = default;
  // Bytes the source wrote; what the sink gets for them is appended to `out`.
  virtual void relay(std::span<const char> bytes, std::string& out) = 0;
  // The source's output ended and it succeeded: the sink's input ends with what this
  // appends, called again while it answers true, so a long ending is never held whole.
  // Each call appends about `max_bytes` at most.
  virtual bool finish(std::string& out, std::size_t max_bytes) = 0;
};

struct PipelineRun {
  ChildRun source;
  ChildRun sink;
  // The sink stopped reading before its input ended, so the source was stopped too: the
  // source's exit says nothing of its own.
  bool sink_closed_early = false;
  // The source failed, so the sink was stopped: its exit says nothing of its own either.
  bool sink_stopped = false;
};

// Starts both (the source with its standard output piped, the sink with its standard input
// piped; other streams as their commands say; a sink's standard output is read and kept)
// and relays until the source's output ends, then waits for both. Fails when either cannot
// start or the relay's own reads and writes fail; a run whose awaiting task is cancelled kills and reaps both and is marked
// cancelled, as run_child_observed does. `relay` must outlive the run.
Task<Result<PipelineRun>> run_child_pipeline(ChildCommand source, ChildCommand sink, StreamRelay& relay);

}  // namespace zuvo::platform
