// The review child's audition rows: each presentation row checked against its review
// event and its sample file, each sample decoded once for its waveform and held open
// for the server, the review's saved selections and the rows whose removal starts ticked.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/audio_review/review_document.h"
#include "video/review_ui/audition_rows.h"
#include "video/review_ui/presentation_file.h"
#include "video/review_ui/review_startup_lines.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kMaxPresentationRows = 100;
inline constexpr std::size_t kMaxAuditionSampleBytes = 8'000'000;
inline constexpr double kMinRowContextSeconds = 2;
inline constexpr double kMaxRowContextSeconds = 10;
// A row's context may end this much past the review's duration.
inline constexpr double kRowContextEndTolerance = 0.01;

// Where the milestones go: standard output in the child, a list in tests.
using PreparationMilestones = std::function<Status(PreparationStage stage)>;

// The FFmpeg arguments that decode the first `duration_seconds` of a sample to mono
// 8000 Hz 32-bit floats on standard output.
std::vector<std::string> sample_waveform_args(const std::filesystem::path& sample, double duration_seconds);

// A sample's decode costs little beside FFmpeg's own start, so one run decodes several:
// the samples are shared out over `lanes` runs at once, at most 16 in one run (FFmpeg reads
// each input on a thread of its own). Gives the samples of one run, at least 1.
inline constexpr std::size_t kMaxSamplesPerRun = 16;
std::size_t samples_per_run(std::size_t samples, std::size_t lanes);

// The presentation's SHA-256 must be the review's and it must hold 1 to 100 rows.
Status check_presentation_matches(const Presentation& presentation, const Review& review);

// One audition per row, in row order. A sample file and context length met before is
// not decoded again; every other sample is decoded through FFmpeg (the samples in order,
// shared out over measured "audio_extraction" runs, as many at once as the machine has
// cores) and followed by a "sample_waveform" milestone. The error is the first in row
// order, as if each row were checked and decoded before the next.
Task<Result<std::vector<AuditionRow>>> prepare_auditions(const EngineContext& context, const Review& review,
                                                         const Presentation& presentation,
                                                         const PreparationMilestones& milestones);

// Each audition's saved selection from the first removal intent of its row, sample and
// sample start; "saved range context changed" when the intent's context length differs.
Status apply_saved_selections(std::vector<AuditionRow>& rows, const Review& review);

}  // namespace zuvo
