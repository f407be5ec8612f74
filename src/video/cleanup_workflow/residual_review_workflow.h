// The "cleanup" action of the sound review: a speech cleanup into a lossless working MOV
// (the baseline) that defers every removal touching an uncertain filler, a residual sound
// analysis of that baseline, and a review linked back to the source recording through the
// baseline's kept ranges, so what is later selected on the baseline's clock is cut from
// the original in one pass.
#pragma once

#include <string_view>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/args/cleanup_speech_args.h"
#include "video/audio_review/detection_settings.h"

namespace zuvo {

struct EngineContext;
class ArtifactReservation;

inline constexpr std::string_view kCleanupWorkflowAlgorithm = "cleanup-residual-v1";

// `report` is the review tool's hold on the request's output_name: the workflow report is
// written there last, only on success. Gives the residual analysis's result object with the
// source-linked review, the baseline, the stage times and the report path. Files of earlier
// stages stay when a later one fails. Make the task, then await it; `report` must outlive it.
Task<Result<Json>> run_cleanup_workflow(const EngineContext& context, CleanupSpeechArgs baseline, SoundPolicy policy,
                                        ArtifactReservation& report);

}  // namespace zuvo
