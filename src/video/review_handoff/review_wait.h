// The status read of a review session: pending, or what was submitted and who
// renders it, waiting up to 30 seconds for a submission.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/review_handoff_args.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::uint64_t kMaxWaitSeconds = 30;
inline constexpr std::string_view kWorkerExecutionOwner = "local_clean_preview_worker";
inline constexpr std::string_view kHostExecutionOwner = "host";

// Polls for submitted.json every 200 ms until `wait_seconds` have passed; with 0 the
// folder is examined once. The result echoes the caller's `session_path` text. Takes no
// lock and writes nothing.
Task<Result<Json>> wait_audio_review(const EngineContext& context, WaitArgs args);

}  // namespace zuvo
