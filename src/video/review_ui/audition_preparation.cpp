#include "video/review_ui/audition_preparation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "base/json.h"
#include "base/run_alongside.h"
#include "base/text.h"
#include "platform/files.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/review_ui/waveform_peaks.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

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

// The row's event, its candidate inside the row's context, then the row's own fields.
Status check_audition_row(const Review& review, const Row& row, const std::set<std::string>& earlier_ids) {
  const Event* event = ZUVO_TRY(row_event(review, row));
  if (!fits_row_context(event->candidate.start_seconds, event->candidate.end_seconds, row.source_start_seconds,
                        row.duration_seconds, review.duration_seconds)) {
    return refusal(kOutsideContext);
  }
  return check_row_fields(row, review, earlier_ids);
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

// A sample and the context length to decode of it.
struct SampleDecode {
  SampleFile sample;
  double duration_seconds = 0;
};

// The peaks of one decoded sample: "empty or invalid audio preview" when the decode falls
// short of the context length or holds a value that is not finite.
Result<std::vector<float>> decoded_sample_peaks(std::string_view pcm, double duration_seconds) {
  const std::vector<float> samples = floats_from_le_bytes(pcm);
  bool finite = true;
  for (const float x : samples) finite = finite && std::isfinite(x);
  if (!finite ||
      static_cast<double>(samples.size()) / kWaveformSampleRate < duration_seconds - kDecodedLengthTolerance) {
    return Error("empty or invalid audio preview");
  }
  return sample_peaks(samples);
}

// The sample's waveform peaks from one FFmpeg decode of its context length.
Task<Result<std::vector<float>>> decode_sample_peaks(const EngineContext& context, const SampleDecode& decode) {
  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  command.args = sample_waveform_args(decode.sample.path, decode.duration_seconds);
  auto running = run_timed_child(context.performance, PerformanceStage::audio_extraction, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  if (!ran->exit.success()) co_return Error("cannot decode audition waveform");
  co_return decoded_sample_peaks(ran->stdout_bytes, decode.duration_seconds);
}

// Where a run of several samples writes the decode of the `index`-th.
std::filesystem::path batch_output(const std::filesystem::path& folder, std::size_t index) {
  return folder / (std::to_string(index) + ".f32");
}

// One FFmpeg run for several samples, each decoded as a run of its own decodes it (the
// first audio stream of each, the same conversion to the same values), into files of a
// private folder: a sample's decode costs little beside FFmpeg's own start.
std::vector<std::string> batch_waveform_args(std::span<const SampleDecode> decodes,
                                             const std::filesystem::path& folder) {
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-n"};
  for (const auto& decode : decodes) {
    args.insert(args.end(), {"-i", decode.sample.path.string()});
  }
  for (std::size_t i = 0; i < decodes.size(); ++i) {
    args.insert(args.end(), {"-map", std::to_string(i) + ":a:0", "-t", shortest_decimal(decodes[i].duration_seconds),
                             "-vn", "-ac", "1", "-ar", "8000", "-f", "f32le", batch_output(folder, i).string()});
  }
  return args;
}

// Each sample's peaks, in order, up to the first failure. A run that fails is taken apart
// into one run per sample, so the failure told is the one of the first sample that fails.
Task<Result<std::vector<std::vector<float>>>> decode_batch_peaks(const EngineContext& context,
                                                                 std::span<const SampleDecode> decodes) {
  std::vector<std::vector<float>> peaks;
  const TempFolder folder = ZUVO_CO_TRY(create_scratch_dir());
  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  command.args = batch_waveform_args(decodes, folder.path());
  auto running = run_timed_child(context.performance, PerformanceStage::audio_extraction, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  if (ran->exit.success()) {
    for (std::size_t i = 0; i < decodes.size(); ++i) {
      const platform::Fd file = ZUVO_CO_TRY(platform::open_read_only(batch_output(folder.path(), i)));
      // -t bounds the decode; a second more is far beyond its last partial frame.
      const auto bytes_bound = static_cast<std::size_t>((decodes[i].duration_seconds + 1) * kWaveformSampleRate) *
                               sizeof(float);
      const std::string pcm = ZUVO_CO_TRY(platform::read_up_to(file.get(), bytes_bound));
      peaks.push_back(ZUVO_CO_TRY(decoded_sample_peaks(pcm, decodes[i].duration_seconds)));
    }
    co_return peaks;
  }
  for (const auto& decode : decodes) {
    auto alone = decode_sample_peaks(context, decode);
    auto decoded = co_await std::move(alone);
    if (!decoded.ok()) co_return std::move(decoded).error();
    peaks.push_back(std::move(decoded).value());
  }
  co_return peaks;
}

// The index of an earlier row whose decode this row reuses: the same sample path text and
// context length.
std::optional<std::size_t> earlier_decode(const std::vector<AuditionRow>& rows, const Row& row) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].sample_path == row.sample_path && rows[i].duration_seconds == row.duration_seconds) return i;
  }
  return std::nullopt;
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

Task<Result<std::vector<AuditionRow>>> prepare_in_row_order(const EngineContext& context, const Review& review,
                                                            const Presentation& presentation,
                                                            const PreparationMilestones& milestones) {
  // Every row is checked first, in order, up to the first refusal; the samples of the rows
  // before it are then decoded side by side. Outcomes are taken in row order, so the first
  // failure is the one a decode after each check would have met.
  struct Prepared {
    std::vector<AuditionRow> rows;
    // Per row: the index of its sample among `decodes`.
    std::vector<std::size_t> decode_of_row;
    std::vector<SampleDecode> decodes;
  };
  auto prepared = std::make_shared<Prepared>();
  std::optional<Error> refused;
  std::set<std::string> ids;
  for (const Row& row : presentation.rows) {
    Status checked = check_audition_row(review, row, ids);
    Result<SampleFile> sample = checked.ok() ? find_sample_file(context, row) : Result<SampleFile>(checked.error());
    if (!sample.ok()) {
      refused = std::move(sample).error();
      break;
    }
    ids.insert(row.id);
    if (const auto earlier = earlier_decode(prepared->rows, row)) {
      prepared->decode_of_row.push_back(prepared->decode_of_row[*earlier]);
    } else {
      prepared->decode_of_row.push_back(prepared->decodes.size());
      prepared->decodes.push_back(SampleDecode{std::move(sample).value(), row.duration_seconds});
    }
    prepared->rows.push_back(audition_of(row, *row_event(review, row).value()));
  }

  // Runs of consecutive samples, side by side: the first failure in run order is the first
  // in sample order, and so in row order.
  const std::size_t per_run = samples_per_run(prepared->decodes.size(), one_per_core());
  const std::size_t runs = (prepared->decodes.size() + per_run - 1) / per_run;
  auto decoding = run_side_by_side<std::vector<AuditionRow>>(
      runs, one_per_core(),
      [&context, prepared, milestones, per_run](std::size_t run) -> Task<Result<std::vector<AuditionRow>>> {
        const auto decodes = std::span<const SampleDecode>(prepared->decodes)
                                 .subspan(run * per_run, std::min(per_run, prepared->decodes.size() - run * per_run));
        auto peaks_decoding = decode_batch_peaks(context, decodes);
        auto peaks = co_await std::move(peaks_decoding);
        if (!peaks.ok()) co_return std::move(peaks).error();
        std::vector<AuditionRow> decoded(decodes.size());
        for (std::size_t i = 0; i < decodes.size(); ++i) {
          decoded[i].peaks = std::move((*peaks)[i]);
          decoded[i].mime_type = decodes[i].sample.mime_type;
          ZUVO_CO_TRY(hold_sample_file(decoded[i], decodes[i].sample));
          ZUVO_CO_TRY(milestones(PreparationStage::sample_waveform));
        }
        co_return decoded;
      });
  std::vector<Result<std::vector<AuditionRow>>> decoded = co_await std::move(decoding);
  for (std::size_t i = 0; i < prepared->rows.size(); ++i) {
    const std::size_t run = prepared->decode_of_row[i] / per_run;
    // The results end at the first failure, which an earlier row has then met.
    if (run >= decoded.size()) break;
    if (!decoded[run].ok()) co_return decoded[run].error();
    const AuditionRow& sample = (*decoded[run])[prepared->decode_of_row[i] % per_run];
    AuditionRow& row = prepared->rows[i];
    row.sample_file = sample.sample_file;
    row.sample_size_bytes = sample.sample_size_bytes;
    row.peaks = sample.peaks;
    row.mime_type = sample.mime_type;
  }
  if (refused) co_return std::move(*refused);
  co_return std::move(prepared->rows);
}

}  // namespace

std::vector<std::string> sample_waveform_args(const std::filesystem::path& sample, double duration_seconds) {
  return {"-nostdin", "-v", "error", "-i", sample.string(), "-t", shortest_decimal(duration_seconds), "-vn",
          "-ac",      "1",  "-ar",   "8000", "-f",  "f32le", "pipe:1"};
}

std::size_t samples_per_run(std::size_t samples, std::size_t lanes) {
  const std::size_t runs_at_once = std::max<std::size_t>(lanes, 1);
  return std::clamp<std::size_t>((samples + runs_at_once - 1) / runs_at_once, 1, kMaxSamplesPerRun);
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
  return prepare_in_row_order(context, review, presentation, milestones);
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
