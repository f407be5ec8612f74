#include "video/review_ui/audition_preparation.h"

#include <cmath>
#include <memory>
#include <optional>
#include <set>

#include "base/json.h"
#include "base/text.h"
#include "platform/files.h"
#include "video/engine_context.h"
#include "video/ffmpeg_numbers.h"
#include "video/timed_child.h"
#include "video/review_ui/waveform_peaks.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxRowIdBytes = 100;
constexpr std::size_t kMaxRowLabelBytes = 500;
constexpr std::size_t kMaxRowNoteBytes = 2000;
constexpr std::string_view kOutsideContext = "selection must be a positive range inside its source context";

bool is_context_length(double seconds) {
  return std::isfinite(seconds) && seconds >= kMinRowContextSeconds && seconds <= kMaxRowContextSeconds;
}

// A range on the source clock inside a row's context and the review's duration.
bool fits_row_context(double start, double end, double context_start, double context_duration,
                      double review_duration) {
  return std::isfinite(start) && std::isfinite(end) && is_context_length(context_duration) && start < end &&
         start >= context_start && end <= context_start + context_duration && end <= review_duration;
}

Result<const Event*> row_event(const Review& review, const Row& row) {
  for (const auto& event : review.events) {
    if (event.id == row.event_id) return &event;
  }
  return refusal("unknown detected event");
}

Status check_row_fields(const Row& row, const Review& review, const std::set<std::string>& earlier_ids) {
  const bool sound =
      !row.id.empty() && row.id.size() <= kMaxRowIdBytes && !earlier_ids.contains(row.id) && !is_blank(row.label) &&
      row.label.size() <= kMaxRowLabelBytes && row.note.size() <= kMaxRowNoteBytes &&
      is_context_length(row.duration_seconds) && std::isfinite(row.source_start_seconds) &&
      row.source_start_seconds >= 0 &&
      row.source_start_seconds + row.duration_seconds <= review.duration_seconds + kRowContextEndTolerance &&
      (!row.locator_seconds || (std::isfinite(*row.locator_seconds) && *row.locator_seconds >= 0 &&
                                *row.locator_seconds <= row.duration_seconds));
  if (!sound) return refusal("invalid audition row");
  return {};
}

struct SampleFile {
  std::filesystem::path path;
  std::string mime_type;
};

Result<std::string> audition_mime_type(const std::filesystem::path& sample) {
  const std::string name = sample.filename().native();
  const auto extension = path_extension(name);
  if (extension == "wav") return std::string("audio/wav");
  if (extension == "m4a") return std::string("audio/mp4");
  if (extension == "mp3") return std::string("audio/mpeg");
  return refusal("unsupported audition format");
}

Result<SampleFile> find_sample_file(const EngineContext& context, const Row& row) {
  constexpr std::string_view kUnbounded = "preview must be a bounded workspace artifact";
  ZUVO_TRY(check_relative_path(row.sample_path));
  SampleFile sample;
  sample.path = ZUVO_TRY(platform::canonical_path(context.workspace_root / std::filesystem::path(row.sample_path)));
  const auto status = ZUVO_TRY(platform::status_following_links(sample.path));
  if (!is_inside_folder(context.artifacts_dir, sample.path) || status.size_bytes > kMaxAuditionSampleBytes) {
    return refusal(kUnbounded);
  }
  sample.mime_type = ZUVO_TRY(audition_mime_type(sample.path));
  return sample;
}

// Opens the sample for the server, which reads every answer from it, so the review's
// memory stays the same whatever its samples weigh. It must still be a file of at most
// 8,000,000 bytes; the size found now is the one every answer declares.
Status hold_sample_file(AuditionRow& audition, const SampleFile& sample) {
  constexpr std::string_view kUnbounded = "preview must be a bounded workspace artifact";
  platform::Fd file = ZUVO_TRY(platform::open_read_only(sample.path));
  const auto status = ZUVO_TRY(platform::status_of_open_file(file.get()));
  if (status.type != platform::FileType::regular || status.size_bytes > kMaxAuditionSampleBytes) {
    return refusal(kUnbounded);
  }
  audition.sample_file = std::make_shared<const platform::Fd>(std::move(file));
  audition.sample_size_bytes = status.size_bytes;
  return {};
}

// The sample's waveform peaks from one FFmpeg decode of its context length.
Task<Result<std::vector<float>>> decode_sample_peaks(const EngineContext& context, const SampleFile& sample,
                                                     double duration_seconds) {
  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  command.args = sample_waveform_args(sample.path, duration_seconds);
  auto running = run_timed_child(context.performance, PerformanceStage::audio_extraction, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  if (!ran->exit.success()) co_return Error("cannot decode audition waveform");
  const std::vector<float> samples = floats_from_le_bytes(ran->stdout_bytes);
  bool finite = true;
  for (const float x : samples) finite = finite && std::isfinite(x);
  if (!finite ||
      static_cast<double>(samples.size()) / kWaveformSampleRate < duration_seconds - kDecodedLengthTolerance) {
    co_return Error("empty or invalid audio preview");
  }
  co_return sample_peaks(samples);
}

const AuditionRow* earlier_decode(const std::vector<AuditionRow>& rows, const Row& row) {
  for (const auto& earlier : rows) {
    if (earlier.sample_path == row.sample_path && earlier.duration_seconds == row.duration_seconds) return &earlier;
  }
  return nullptr;
}

AuditionRow audition_of(const Row& row, const Event& event) {
  AuditionRow audition;
  audition.id = row.id;
  audition.event_id = row.event_id;
  audition.label = row.label;
  audition.sample_path = row.sample_path;
  audition.note = row.note;
  audition.source_start_seconds = row.source_start_seconds;
  audition.duration_seconds = row.duration_seconds;
  audition.locator_seconds = row.locator_seconds;
  audition.candidate_range = ClipRange{event.candidate.start_seconds, event.candidate.end_seconds};
  return audition;
}

}  // namespace

std::vector<std::string> sample_waveform_args(const std::filesystem::path& sample, double duration_seconds) {
  return {"-nostdin", "-v", "error", "-i", sample.string(), "-t", shortest_decimal(duration_seconds), "-vn",
          "-ac",      "1",  "-ar",   "8000", "-f",  "f32le", "pipe:1"};
}

Status check_presentation_matches(const Presentation& presentation, const Review& review) {
  if (presentation.source_sha256 != review.source_sha256 || presentation.rows.empty() ||
      presentation.rows.size() > kMaxPresentationRows) {
    return refusal("presentation does not match source or has invalid row count");
  }
  return {};
}

Task<Result<std::vector<AuditionRow>>> prepare_auditions(const EngineContext& context, const Review& review,
                                                         const Presentation& presentation,
                                                         const PreparationMilestones& milestones) {
  std::vector<AuditionRow> rows;
  std::set<std::string> ids;
  for (const Row& row : presentation.rows) {
    const Event* event = ZUVO_CO_TRY(row_event(review, row));
    if (!fits_row_context(event->candidate.start_seconds, event->candidate.end_seconds, row.source_start_seconds,
                          row.duration_seconds, review.duration_seconds)) {
      co_return refusal(kOutsideContext);
    }
    ZUVO_CO_TRY(check_row_fields(row, review, ids));
    ids.insert(row.id);
    const SampleFile sample = ZUVO_CO_TRY(find_sample_file(context, row));

    AuditionRow audition = audition_of(row, *event);
    if (const AuditionRow* decoded = earlier_decode(rows, row)) {
      audition.sample_file = decoded->sample_file;
      audition.sample_size_bytes = decoded->sample_size_bytes;
      audition.peaks = decoded->peaks;
      audition.mime_type = decoded->mime_type;
      rows.push_back(std::move(audition));
      continue;
    }
    auto decoding = decode_sample_peaks(context, sample, row.duration_seconds);
    auto peaks = co_await std::move(decoding);
    if (!peaks.ok()) co_return std::move(peaks).error();
    audition.peaks = std::move(peaks).value();
    audition.mime_type = sample.mime_type;
    ZUVO_CO_TRY(hold_sample_file(audition, sample));
    rows.push_back(std::move(audition));
    ZUVO_CO_TRY(milestones(PreparationStage::sample_waveform));
  }
  co_return rows;
}

Status apply_saved_selections(std::vector<AuditionRow>& rows, const Review& review) {
  for (auto& row : rows) {
    const RemovalIntent* intent = nullptr;
    for (const auto& candidate : review.removal_intents) {
      if (candidate.id == row.id && candidate.event_id == row.event_id && candidate.sample_path == row.sample_path &&
          candidate.sample_source_start_seconds == row.source_start_seconds) {
        intent = &candidate;
        break;
      }
    }
    if (intent == nullptr || !intent->selection) continue;
    const SelectedRange& selection = *intent->selection;
    if (selection.context_duration_seconds != row.duration_seconds) return refusal("saved range context changed");
    if (!fits_row_context(selection.start_seconds, selection.end_seconds, row.source_start_seconds,
                          selection.context_duration_seconds, review.duration_seconds)) {
      return refusal(kOutsideContext);
    }
    row.saved_selection = selection;
  }
  return {};
}

}  // namespace zuvo
