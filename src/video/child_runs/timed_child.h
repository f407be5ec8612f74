// Every outside program a tool runs goes through run_timed_child, which makes
// the run one measured event of the performance report; failures quote the
// child's standard error through stderr_excerpt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_pipeline.h"
#include "platform/child_process.h"
#include "video/performance/performance_report.h"

namespace zuvo {

inline constexpr std::size_t kStderrExcerptMaxLines = platform::kStderrTailLines;
inline constexpr std::string_view kStderrExcerptSeparator = " | ";

// Runs the child with both output streams captured, measured as one event of
// `stage` in `report` (which must not be null). Its standard error keeps the lines the
// command's filter asks for, the first line of each kind of hardware evidence and the
// last non-blank lines. Gives the output whatever the
// exit status, or the launch error. When the awaiting task is cancelled the
// child is killed and reaped, its event ends as failed with the exit and the
// standard error seen, and the run gives an error of kind `cancelled`.
Task<Result<platform::ChildOutput>> run_timed_child(std::shared_ptr<PerformanceReport> report,
                                                    PerformanceStage stage, platform::ChildCommand command);

// Two children joined through the engine (run_child_pipeline), each measured as one event
// of its own stage. Gives both runs whatever their exits, or the launch error; cancelled
// as run_timed_child is.
Task<Result<platform::PipelineRun>> run_timed_pipeline(std::shared_ptr<PerformanceReport> report,
                                                       PerformanceStage source_stage, platform::ChildCommand source,
                                                       PerformanceStage sink_stage, platform::ChildCommand sink,
                                                       platform::StreamRelay& relay);

// At most kStderrExcerptMaxLines lines of a child's standard error joined by " | ": its
// error lines, which FFmpeg's level tags tell (the reason it stopped), then its last other
// non-blank lines.
std::string stderr_excerpt(const platform::ChildStderr& stderr_lines);
std::string stderr_excerpt(std::string_view stderr_bytes);

// A child that ran and did not succeed, named by `what` ("FFmpeg B-roll render"): one that
// a signal ended "... was killed by signal 9", since its last lines then say nothing of
// why it stopped; any other "... failed: " and the excerpt of its standard error.
Error child_failure(std::string_view what, const platform::ChildOutput& output);

}  // namespace zuvo
