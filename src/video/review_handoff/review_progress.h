// Progress reports on a submitted review: the recorder that keeps the stages in
// their only allowed order, each a write-once record, and the host's receipt.
#pragma once

#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/review_handoff_args.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::string_view kProgressBusyMessage =
    "review progress is being updated; retry after the current update";

// Records one stage under progress.lock (busy: fails at once) and makes progress.json
// that report. Gives {"review_path", "status"}. Used by the host's tool and the worker.
Task<Result<Json>> acknowledge_audio_review(const EngineContext& context, ProgressArgs report);

// The host's report: "received" is first kept as host-received.json; on a session the
// local worker owns, nothing else is recorded and the answer tells the host so.
Task<Result<Json>> acknowledge_host_report(const EngineContext& context, ProgressArgs report);

}  // namespace zuvo
