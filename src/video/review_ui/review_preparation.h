// The review child: a review document and its presentation turned into everything the
// review page needs (the checked rows with their samples and waveforms, the overview of
// the whole source, the rows whose removal starts ticked), then the review server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/audio_review/review_document.h"
#include "video/review_ui/audition_preparation.h"
#include "video/review_ui/audition_rows.h"

namespace zuvo {

struct EngineContext;

// The FFmpeg arguments that decode the source's sound, padded with silence to the
// reviewed duration, into `output` as mono 8000 Hz 32-bit floats.
std::vector<std::string> overview_waveform_args(const std::filesystem::path& source, double duration_seconds,
                                                const std::filesystem::path& output);

struct PreparedReview {
  Review review;
  std::vector<AuditionRow> rows;
  OverviewWaveform overview;
  SelectedRowSet selected;
};

// Everything before the server, with its milestones: "checking_sources", one
// "sample_waveform" per decoded sample, "overview_waveform". The overview is decoded beside
// the samples; failures are told in the order of the steps all the same. Writes nothing
// but the performance report and the overview's temporary file, which is removed as soon
// as its waveform is read (or on a failure).
Task<Result<PreparedReview>> prepare_review_page(const EngineContext& context, std::string_view review_path,
                                                 std::string_view presentation_path,
                                                 const PreparationMilestones& milestones);

// The review child's whole life: the preparation with its milestones on standard output,
// then `serve_review` until it stops. `session` is the resumed session folder, if any. A
// failure is also told on standard output, as the failure line.
Task<Status> open_audio_review(std::optional<std::filesystem::path> session, const EngineContext& context,
                               std::string review_path, std::string presentation_path, bool handoff,
                               bool auto_render);

}  // namespace zuvo
