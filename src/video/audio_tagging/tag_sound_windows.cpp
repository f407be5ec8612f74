/*
 * Scores speech samples by running an external program on one window file at a time. The bundle is
 * verified before any audio is written; each window is then saved to a scratch file, scored by a
 * child process under a time limit, and turned into a record and perhaps a suggestion. Windows
 * share one file name, so a run must finish before the next window is written. The first error
 * ends the whole step.
 */
#include "video/audio_tagging/tag_sound_windows.h"

#include "base/time_bound.h"
#include "video/audio_tagging/sample_windows.h"
#include "video/audio_tagging/tagging_output.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/inhale_detection/pcm_wav.h"
#include "video/workspace/temp_files.h"

namespace zuvo {
namespace {

// With 25 windows, progress is written at positions 0, 10 and 20, shown as 1/25, 11/25 and 21/25.
constexpr std::size_t kTaggingProgressEvery = 10;

// Owns copies of all inputs, the context included, so the task does not depend on the caller's
// arguments while it is suspended.
struct TaggingRun {
  EngineContext context;
  std::vector<std::int16_t> samples;
  double analysis_duration_seconds = 0;
  std::vector<SoundClass> tagged;
  std::filesystem::path tagging_dir;
  TaggingChecks checks;
};

// One window through the program: its class scores, or the step's error.
Task<Result<ClassScores>> score_one_window(const TaggingRun& run, const TaggingBundle& bundle,
                                           const std::filesystem::path& window_file) {
  auto running = run_timed_child(run.context.performance, PerformanceStage::audio_tagging,
                                 tagging_window_command(bundle, window_file));
  // The limit applies to each window separately, so the total time allowed grows with the length
  // of the clip.
  auto bounded = within_time(std::move(running), run.checks.window_timeout);
  auto ran = co_await std::move(bounded);
  // Three outcomes are told apart in order: the run itself failed, the time limit passed and left
  // the optional empty, or the program ended with a failing exit status. Only after these checks
  // is the output read for scores.
  if (!ran.ok()) co_return std::move(ran).error();
  if (!ran->has_value()) co_return Error("audio model window timed out", ErrorKind::timed_out);
  const platform::ChildOutput& output = **ran;
  if (!output.exit.success()) co_return Error("audio model failed: " + stderr_excerpt(output.stderr_lines));
  // Both streams are handed over; on stderr only the lines kept by the filter set in
  // tagging_window_command are included.
  co_return read_class_scores(output.stdout_bytes, output.stderr_lines.kept_text());
}

Task<Result<SoundTagging>> run_tagging(TaggingRun run) {
  // A bundle that fails verification stops the step before a scratch folder or child process
  // exists.
  auto bundle = verify_tagging_bundle(run.tagging_dir, run.checks.expected);
  if (!bundle.ok()) co_return std::move(bundle).error();
  SoundTagging tagging{.model = bundle->record, .windows = {}, .suggestions = {}};
  // Removed with the window file when the step ends, whichever way.
  auto scratch = create_scratch_dir();
  if (!scratch.ok()) co_return std::move(scratch).error();
  const std::filesystem::path window_file = scratch->path() / kTaggingWindowFileName;
  const auto windows = split_sample_windows(run.samples.size());
  for (std::size_t position = 0; position < windows.size(); ++position) {
    const auto samples = window_samples(run.samples, windows[position]);
    // Overwrites the previous window's file, which is why the windows cannot be scored in parallel
    // as written.
    auto written = write_pcm_wav(window_file, samples, PcmWavTarget::scratch_window);
    if (!written.ok()) co_return std::move(written).error();
    auto scoring = score_one_window(run, *bundle, window_file);
    auto scores = co_await std::move(scoring);
    if (!scores.ok()) co_return std::move(scores).error();
    // Gets the original window, not the padded samples, so the recorded times stay true to the
    // clip.
    SoundWindow window = score_sound_window(*scores, run.tagged, windows[position], run.analysis_duration_seconds);
    if (auto suggestion = sound_window_suggestion(window)) tagging.suggestions.push_back(std::move(*suggestion));
    tagging.windows.push_back(std::move(window));
    if (position % kTaggingProgressEvery == 0) write_diagnostic_line(tagging_progress_line(position, windows.size()));
  }
  co_return tagging;
}

}  // namespace

// Arguments are a list of separate strings, with the window file last as the only one without an
// option name. Asking for as many top results as there are classes matters because scores are
// later looked up by fixed slot, and a shorter list could omit a wanted class.
platform::ChildCommand tagging_window_command(const TaggingBundle& bundle, const std::filesystem::path& window_file) {
  platform::ChildCommand command;
  command.program = bundle.program;
  command.args = {"--print-args=false",
                  "--provider=cpu",
                  "--num-threads=1",
                  "--top-k=" + std::to_string(kAudioSetClassCount),
                  "--zipformer-model=" + bundle.model.string(),
                  "--labels=" + bundle.labels.string(),
                  window_file.string()};
  // Selects the stderr lines that score_one_window later passes to read_class_scores, so changing
  // this filter affects score parsing.
  command.keep_stderr_line = is_class_score_line;
  return command;
}

std::string tagging_progress_line(std::size_t position, std::size_t window_count) {
  return "Zuvo local sound model: window " + std::to_string(position + 1) + "/" + std::to_string(window_count) +
         " (CPU)";
}

Task<Result<SoundTagging>> tag_sound_windows(const EngineContext& context, std::vector<std::int16_t> samples,
                                             double analysis_duration_seconds, std::vector<SoundClass> tagged,
                                             std::filesystem::path tagging_dir, TaggingChecks checks) {
  // Everything is gathered into the run before the task is returned, and run_tagging takes it by
  // value.
  return run_tagging(TaggingRun{.context = context,
                                .samples = std::move(samples),
                                .analysis_duration_seconds = analysis_duration_seconds,
                                .tagged = std::move(tagged),
                                .tagging_dir = std::move(tagging_dir),
                                .checks = checks});
}

}  // namespace zuvo
