#include "video/audio_review/audition_samples.h"

#include <algorithm>
#include <cmath>

#include "video/artifact_reservation.h"
#include "video/engine_context.h"
#include "video/ffmpeg_numbers.h"
#include "video/timed_child.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

constexpr double kContextSeconds = 3.0;
constexpr double kHalfContextSeconds = 1.5;
constexpr double kHandleSeconds = 0.75;
constexpr std::string_view kSampleExtension = "wav";

// std::min and std::max keep a NaN first operand; here the other value wins.
double smaller(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

double larger(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

std::string output_stem(std::string_view output_name) {
  const auto dot = output_name.rfind('.');
  return std::string(dot == std::string_view::npos ? output_name : output_name.substr(0, dot));
}

}  // namespace

std::string review_event_id(std::size_t number) { return "inhale-" + std::to_string(number); }

ClipRange audition_context_window(const Candidate& candidate, double duration_seconds) {
  const double s = candidate.start_seconds;
  const double e = candidate.end_seconds;
  const double start = smaller(smaller(larger((s + e) / 2 - kHalfContextSeconds, 0), larger(s - kHandleSeconds, 0)),
                               larger(duration_seconds - kContextSeconds, 0));
  const double end = smaller(larger(start + kContextSeconds, e + kHandleSeconds), duration_seconds);
  return {start, end};
}

std::vector<std::string> audition_sample_args(const std::filesystem::path& source, const ClipRange& window,
                                              const std::filesystem::path& output) {
  // The plain shortest decimal of each time, as the trim is specified (not six fixed digits).
  const std::string trim = "atrim=start=" + shortest_decimal(window.start_seconds) +
                           ":end=" + shortest_decimal(window.end_seconds) + ",asetpts=PTS-STARTPTS";
  // "-y" only meets the partial file this call created for the sample.
  return {"-nostdin", "-v", "error", "-i", source.string(), "-vn", "-af", trim, "-c:a", "pcm_s24le",
          "-y",       output.string()};
}

Task<Result<Event>> cut_audition_sample(const EngineContext& context, AuditionRequest request) {
  const std::string id = review_event_id(request.number);
  auto sample = ZUVO_CO_TRY(
      reserve_artifact(context, output_stem(request.review_output_name) + "-" + id + ".wav", kSampleExtension));
  const ClipRange window = audition_context_window(request.candidate, request.duration_seconds);
  const auto partial = ZUVO_CO_TRY(sample.create_partial());

  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  command.args = audition_sample_args(request.source, window, partial);
  auto running = run_timed_child(context.performance, PerformanceStage::audio_extraction, std::move(command));
  auto ran = co_await std::move(running);
  if (!ran.ok()) co_return std::move(ran).error();
  if (!ran->exit.success()) {
    co_return Error("inhale context extraction failed: " + stderr_excerpt(ran->stderr_bytes));
  }
  ZUVO_CO_TRY(sample.publish());

  Event event;
  event.id = id;
  event.candidate = std::move(request.candidate);
  event.decision = Decision::pending;
  event.sample_path = workspace_display_path(context.workspace_root, sample.path());
  event.sample_source_start_seconds = window.start_seconds;
  co_return event;
}

}  // namespace zuvo
