/*
 * Runs a speech cleanup from request to report: it probes the input, transcribes it, detects
 * silences, builds a cut plan, renders the kept ranges with crossfades, and transcribes the output
 * to test the words beside the cuts. run_cleanup drives these stages in order and hands the
 * settings, the gathered speech and the plan from one to the next; a failed stage ends the run.
 * The report's name is reserved before the first transcription and held until a report is written,
 * either for a plan stopped for review or for a finished render. A render that fails the boundary
 * check keeps its output and report on disk but is returned as an error.
 */
#include "video/cleanup_workflow/cleanup_speech.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "platform/files.h"
#include "video/args/time_range.h"
#include "video/cleanup_workflow/cleanup_plan.h"
#include "video/cleanup_workflow/cleanup_settings.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/keep_range/keep_range_render.h"
#include "video/media/stream_ends.h"
#include "video/silence/silence_detection.h"
#include "video/transcript/whisper_transcription.h"
#include "video/transcript/word_alignment.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr double kBoundaryConfidence = 0.8;
constexpr double kBoundaryMaxSeconds = 1.8;
constexpr double kBoundaryReachSeconds = 0.15;

// The artifact names of one cleanup, built from the output name's stem.
struct CleanupNames {
  std::string report;
  std::string transcript;
  std::string verification;
  std::string filler_analysis;
};

CleanupNames cleanup_names(const std::string& stem) {
  return {stem + "-report.json", stem + "-transcript.json", stem + "-verification-transcript.json",
          stem + "-filler-analysis.json"};
}

// Best effort: the file was created by this call (its name was found free at the start).
void remove_this_calls_file(const std::filesystem::path& path) { (void)platform::remove_file(path); }

// The report, created exclusively at its reserved name and written whole.
Status write_cleanup_report_file(ArtifactReservation& reservation, const OrderedJson& report) {
  auto file = ZUVO_TRY(platform::create_exclusive(reservation.path(), 0666));
  // Marked only once the exclusive create has succeeded. If the name is already taken, the return
  // above leaves the reservation unmarked, so a file that belongs to someone else is not claimed.
  reservation.mark_created();
  const Status written = platform::write_all(file.get(), to_pretty_json(report));
  // Releases the handle before the outcome is acted on, so the file is no longer held open here
  // when it is removed or kept.
  file.reset();
  if (!written.ok()) {
    reservation.remove_created();
    return written;
  }
  reservation.keep();
  return ok_status();
}

// What the analysis passes hand to the planner. Both silence lists use the same noise threshold
// and differ in minimum length: the request's own for the long ones, 0.05 seconds for the short
// ones.
struct GatheredSpeech {
  FillerAnalysis filler_analysis;
  TranscriptResult transcript;
  std::vector<SilenceInterval> long_silences;
  std::vector<SilenceInterval> short_silences;
};

// Stages 10 to 14: the primed pass when it applies, the ordinary pass and both silence
// detections. A failed detection removes the ordinary transcript.
Task<Result<GatheredSpeech>> gather_speech(EngineContext context, std::string input_path, CleanupSettings settings,
                                           CleanupPolicy policy, CleanupNames names) {
  GatheredSpeech out;
  // The gate has three outcomes: an unsupported language is recorded without a primed pass,
  // requested English runs that pass, and anything else is recorded as not requested. The ordinary
  // transcription below runs in all three cases.
  const FillerLanguageGate gate = filler_analysis_language_gate(policy.remove_fillers, settings.language);
  if (const auto* unsupported = std::get_if<FillerUnsupportedLanguage>(&gate)) {
    out.filler_analysis = *unsupported;
  } else if (std::holds_alternative<FillerEnglishRequested>(gate)) {
    TranscriptionRequest primed{input_path, settings.language, names.filler_analysis, false,
                                TranscriptionProfile::filler_detection};
    auto priming = transcribe_with_whisper(context, primed);
    auto primed_result = co_await std::move(priming);
    TranscriptResult analysis = ZUVO_CO_TRY(std::move(primed_result));
    // A missing analysis is an error here, because storing an empty one would read as a completed
    // search that found no fillers.
    if (!analysis.filler_detection) co_return Error("filler profile omitted analysis");
    out.filler_analysis = FillerAnalysisCompleted{analysis.output_path, std::move(*analysis.filler_detection)};
  } else {
    out.filler_analysis = FillerNotRequested{};
  }

  // The words of this pass, not of the primed one, go into the plan and are later compared with
  // the output's transcript.
  auto transcribing = transcribe_standard_async(context, input_path, settings.language, names.transcript, false);
  auto transcribed = co_await std::move(transcribing);
  out.transcript = ZUVO_CO_TRY(std::move(transcribed));

  // From here on a failure has a finished transcript to clean up, so the two detections below
  // handle their errors by hand instead of returning through the macro.
  const auto transcript_file = context.artifacts_dir / names.transcript;
  auto detecting_long = detect_silence(context, input_path, settings.noise_db, settings.minimum_silence_seconds);
  auto long_detected = co_await std::move(detecting_long);
  if (!long_detected.ok()) {
    remove_this_calls_file(transcript_file);
    co_return std::move(long_detected).error();
  }
  out.long_silences = std::move(long_detected->intervals);
  auto detecting_short = detect_silence(context, input_path, settings.noise_db, kShortSilenceSeconds);
  auto short_detected = co_await std::move(detecting_short);
  if (!short_detected.ok()) {
    remove_this_calls_file(transcript_file);
    co_return std::move(short_detected).error();
  }
  out.short_silences = std::move(short_detected->intervals);
  co_return out;
}

// The render together with the crossfade length it was asked for, which result_of copies into the
// report.
struct RenderedSpeech {
  KeepRangeRender render;
  double crossfade_seconds = 0;
};

// The cleanup's own checks of its input (as probed when the call began; the render probes
// and hashes the file again itself), then the keep-range render with a crossfade at every
// join: the output checked like every cut, published, with its lineage.
Task<Result<RenderedSpeech>> render_speech(EngineContext context, CleanupSpeechArgs args, CleanupSettings settings,
                                           std::vector<ClipRange> kept) {
  const MediaInfo& input = settings.input;
  if (!input.has_video || !input.has_audio) co_return refusal("speech cleanup requires both video and audio streams");
  ZUVO_CO_TRY(
      noting_stated_length(validate_keep_ranges(kept, input.duration_seconds), input, latest_end_seconds(kept)));
  const double crossfade = settings.crossfade_seconds;

  KeepRangeRequest request;
  request.input_path = args.input_path;
  // Must come before the move on the next line, since the number of joins is taken from kept.
  // Three kept ranges give two crossfades.
  request.joins = Crossfades{ZUVO_CO_TRY(uniform_crossfades(kept, crossfade))};
  request.keep_ranges = std::move(kept);
  request.output_name = args.output_name;
  request.quality = args.quality.value_or(RenderQuality::draft);
  request.baked_rotation = args.rotation;
  request.naming = RenderNaming{PerformanceStage::speech_render, "FFmpeg speech-cleanup render"};
  auto rendering = render_keep_ranges(context, std::move(request));
  auto rendered = co_await std::move(rendering);
  co_return RenderedSpeech{ZUVO_CO_TRY(std::move(rendered)), crossfade};
}

// Takes gathered by mutable reference because it moves both silence lists out; they must not be
// read from gathered afterwards. The words and the filler analysis are copied, since the boundary
// check and the reports still need them.
CleanupPlanInput plan_input_of(const CleanupSpeechArgs& args, const CleanupSettings& settings, GatheredSpeech& gathered,
                               bool defer) {
  CleanupPlanInput plan_input;
  plan_input.words = gathered.transcript.words;
  plan_input.filler_analysis = gathered.filler_analysis;
  plan_input.long_silences = std::move(gathered.long_silences);
  plan_input.short_silences = std::move(gathered.short_silences);
  plan_input.duration_seconds = settings.input.duration_seconds;
  plan_input.crossfade_seconds = settings.crossfade_seconds;
  plan_input.retained_silence_seconds = settings.retained_silence_seconds;
  plan_input.policy = args.policy;
  plan_input.filler_keys = settings.filler_keys;
  plan_input.defer_uncertain_fillers = defer;
  return plan_input;
}

// Joins the facts of each stage: paths and durations come from the render, counts and ranges from
// the plan, and the prompt and crossfade frames from the checked settings. The stage objects are
// taken by value so that their larger members can be moved out.
CleanupResult result_of(CleanupSpeechArgs args, const CleanupSettings& settings, GatheredSpeech gathered,
                        RenderedSpeech rendered, CleanupPlan plan, std::string report_path,
                        std::string verification_transcript_path) {
  CleanupResult result;
  result.filler_analysis = std::move(gathered.filler_analysis);
  result.acceleration = std::move(rendered.render.acceleration);
  result.encoder = std::move(rendered.render.encoder);
  result.input_path = args.input_path;
  result.output_path = rendered.render.output_path;
  result.transcript_path = gathered.transcript.output_path;
  result.report_path = std::move(report_path);
  result.verification_transcript_path = std::move(verification_transcript_path);
  result.edit_prompt = settings.edit_prompt;
  result.policy = args.policy;
  result.input_duration_seconds = rendered.render.input_duration_seconds;
  result.output_duration_seconds = rendered.render.output_duration_seconds;
  result.removed_seconds = rendered.render.removed_seconds;
  result.filler_removal_count = plan.filler_removal_count;
  result.non_speech_removal_count = plan.non_speech_removal_count;
  result.false_start_removal_count = plan.false_start_removal_count;
  result.shortened_silence_count = plan.shortened_silence_count;
  // Four kept ranges have three joins. Without the empty test the unsigned subtraction would wrap
  // around, and the size must be read before kept_ranges is moved out below.
  result.crossfade_count = plan.kept_ranges.empty() ? 0 : plan.kept_ranges.size() - 1;
  result.crossfade_frames = settings.crossfade_frames;
  result.crossfade_seconds = rendered.crossfade_seconds;
  result.retained_silence_seconds = settings.retained_silence_seconds;
  result.rotation = args.rotation;
  result.detected_events = std::move(plan.detected_events);
  result.removals = std::move(plan.removals);
  result.kept_ranges = std::move(plan.kept_ranges);
  result.checks = std::move(plan.checks);
  result.needs_review = plan.needs_review;
  return result;
}

// A plan that needs review stops before any render; its report says why.
Error stop_for_plan_review(ArtifactReservation& report, const CleanupSpeechArgs& args, const CleanupSettings& settings,
                           const GatheredSpeech& gathered, const CleanupPlan& plan, const std::string& report_path) {
  // The source transcript stays on disk in this case, because the report refers to it by path.
  const CleanupPlanReport stopped{gathered.filler_analysis, args.input_path, gathered.transcript.output_path,
                                  report_path,              settings.edit_prompt, args.policy,
                                  plan.detected_events,     plan.removals,        plan.kept_ranges,
                                  plan.checks};
  Status written = write_cleanup_report_file(report, write_cleanup_plan_report(stopped));
  if (!written.ok()) return std::move(written).error().context("could not write cleanup plan-review report");
  // The caller gets an error and no result, so the message itself has to carry the report path and
  // the details of the checks.
  return Error("cleanup plan needs review before rendering; report=" + report_path + ": " +
               join_detail_texts(plan.checks));
}

// The parameters are taken by value so that the coroutine frame owns them. They are read after
// several suspensions, when a caller's temporaries could be gone.
Task<Result<CleanupResult>> run_cleanup(EngineContext context, CleanupSpeechArgs args, bool defer) {
  // Runs ahead of the probe, so a malformed request is refused before any work on the input
  // begins.
  CleanupSettings settings = ZUVO_CO_TRY(check_cleanup_request(args, defer));
  auto probing = probe_media_content(context, args.input_path);
  auto probed = co_await std::move(probing);
  settings.input = ZUVO_CO_TRY(std::move(probed));
  const double frames_per_second = ZUVO_CO_TRY(nominal_frame_rate(settings.input));
  // Converts frames to seconds at the input's nominal rate: 3 frames at 30 per second make 0.1
  // seconds.
  settings.crossfade_seconds = settings.crossfade_frames / frames_per_second;
  settings.stem = ZUVO_CO_TRY(cleanup_output_stem(args.output_name));

  // Every name is checked before any child runs; only the report's is held here, the
  // others are reserved again by their writers.
  const CleanupNames names = cleanup_names(settings.stem);
  auto report = ZUVO_CO_TRY(reserve_artifact(context, names.report, "json"));
  ZUVO_CO_TRY(new_artifact_path(context.artifacts_dir, args.output_name, settings.output_extension));
  ZUVO_CO_TRY(new_artifact_path(context.artifacts_dir, names.transcript, "json"));
  ZUVO_CO_TRY(new_artifact_path(context.artifacts_dir, names.verification, "json"));
  const std::string report_path = workspace_display_path(context.workspace_root, report.path());

  auto gathering = gather_speech(context, args.input_path, settings, args.policy, names);
  auto gathered_result = co_await std::move(gathering);
  GatheredSpeech gathered = ZUVO_CO_TRY(std::move(gathered_result));
  const auto transcript_file = context.artifacts_dir / names.transcript;

  // The silence lists in gathered are empty of use after this call, having been moved into the
  // plan's input; its transcript and filler analysis remain intact for the steps below.
  CleanupPlan plan = build_cleanup_plan(plan_input_of(args, settings, gathered, defer));

  if (plan.needs_review) co_return stop_for_plan_review(report, args, settings, gathered, plan, report_path);

  // The ranges are copied into the render, so the plan keeps its own until the rendered ones
  // replace them.
  auto rendering = render_speech(context, args, settings, plan.kept_ranges);
  auto rendered_result = co_await std::move(rendering);
  if (!rendered_result.ok()) {
    // Frees the transcript's name. Left behind, the file would make a retry with the same output
    // name fail the name check at the start.
    remove_this_calls_file(transcript_file);
    co_return std::move(rendered_result).error();
  }
  RenderedSpeech rendered = std::move(rendered_result).value();
  // Copied out now because rendered is moved into result_of before the report is written, and a
  // failed report still needs this path to remove the output.
  const std::filesystem::path output_file = rendered.render.output_file;

  auto verifying =
      transcribe_standard_async(context, rendered.render.output_path, settings.language, names.verification, false);
  auto verified = co_await std::move(verifying);
  if (!verified.ok()) co_return std::move(verified).error().context("could not verify rendered speech boundaries");
  // The proof and the report speak of the ranges as cut.
  plan.kept_ranges = rendered.render.kept_ranges;
  // The cuts come from the plan's merged ranges, while whether a source word should have survived
  // is judged by the ranges actually rendered, assigned just above.
  plan.checks.push_back(rendered_boundary_check(gathered.transcript.words, plan.removals, plan.merged_ranges,
                                                plan.kept_ranges, verified->words));
  // A lost word does not end the run at once. The flag travels into the result so that the report
  // is written first, and the error follows after it.
  if (!plan.checks.back().passed) plan.needs_review = true;

  // Moves args, gathered, rendered and plan away, so nothing below may read them. The paths needed
  // for cleaning up were taken out earlier for that reason.
  CleanupResult result = result_of(std::move(args), settings, std::move(gathered), std::move(rendered), std::move(plan),
                                   report_path, verified->output_path);
  Status written = write_cleanup_report_file(report, write_cleanup_report(result));
  if (!written.ok()) {
    // A render is not kept without its report, so the output and the source transcript are both
    // removed.
    remove_this_calls_file(output_file);
    remove_this_calls_file(transcript_file);
    co_return std::move(written).error().context("could not write speech-cleanup report");
  }
  // Tested only after the report is on disk, since the error points the reader to it.
  if (result.needs_review) {
    co_return Error("rendered cleanup needs review; report=" + report_path + ": " + join_detail_texts(result.checks));
  }
  co_return result;
}

// A word without a confidence value does not qualify. The searches in rendered_boundary_check pass
// over rejected words and go on to the next one further from the cut, so an uncertain or overlong
// word is not held against the render.
bool is_boundary_word(const TranscriptWord& word) {
  return word.confidence && *word.confidence >= kBoundaryConfidence &&
         word.end_seconds - word.start_seconds <= kBoundaryMaxSeconds;
}

}  // namespace

Result<std::vector<double>> uniform_crossfades(const std::vector<ClipRange>& kept_ranges, double crossfade_seconds) {
  // The finite test is needed beside the comparison, because NaN is not "<= 0" and would otherwise
  // pass.
  if (!std::isfinite(crossfade_seconds) || crossfade_seconds <= 0) return Error("crossfade duration must be positive");
  return std::vector<double>(kept_ranges.empty() ? 0 : kept_ranges.size() - 1, crossfade_seconds);
}

// Works in three steps: pick the source words that the cut should have kept, align their keys with
// the words heard in the output, then look up the words next to each cut in that alignment. The
// indexes in retained and boundary refer to source_words, whereas found is indexed by position in
// retained.
CleanupCheck rendered_boundary_check(const std::vector<TranscriptWord>& source_words,
                                     const std::vector<CleanupEvent>& removals,
                                     const std::vector<ClipRange>& merged_ranges,
                                     const std::vector<ClipRange>& kept_ranges,
                                     const std::vector<TranscriptWord>& rendered_words) {
  // Retained: the source words whose midpoint lies in a kept range.
  std::vector<std::size_t> retained;
  for (std::size_t i = 0; i < source_words.size(); ++i) {
    // The midpoint decides for words that straddle an edge. A word from 4.0 to 4.4 has its middle
    // at 4.2, so a range ending at 4.3 retains it although its tail is cut.
    const double middle = (source_words[i].start_seconds + source_words[i].end_seconds) / 2;
    const bool kept = std::ranges::any_of(kept_ranges, [&](const ClipRange& range) {
      return range.start_seconds <= middle && middle <= range.end_seconds;
    });
    if (kept) retained.push_back(i);
  }
  std::vector<std::string_view> retained_keys;
  // The keys are views into the normalized strings of the two word lists, so those lists must stay
  // unchanged while the alignment runs.
  for (const std::size_t i : retained) retained_keys.push_back(source_words[i].normalized);
  std::vector<std::string_view> rendered_keys;
  for (const auto& word : rendered_words) rendered_keys.push_back(word.normalized);
  const std::vector<bool> found = align_word_sequences(retained_keys, rendered_keys);

  std::vector<std::size_t> boundary;
  for (const auto& merged : merged_ranges) {
    // A merged range counts once it overlaps a removal that is not silence, even if silence makes
    // up the rest. The comparisons are strict, so a removal that merely touches the range's edge
    // does not count.
    const bool cut_by_sound = std::ranges::any_of(removals, [&](const CleanupEvent& removal) {
      return removal.kind != CleanupEventKind::silence && removal.start_seconds < merged.end_seconds &&
             removal.end_seconds > merged.start_seconds;
    });
    if (!cut_by_sound) continue;
    // Searches backwards for the last qualifying word before the cut, which is the nearest one
    // when the words are in time order. Testing before decrementing lets the unsigned index reach
    // 0 without wrapping, and an empty list skips the loop.
    for (std::size_t i = source_words.size(); i-- > 0;) {
      const auto& word = source_words[i];
      if (is_boundary_word(word) && word.end_seconds <= merged.start_seconds + kBoundaryReachSeconds) {
        boundary.push_back(i);
        break;
      }
    }
    // The mirrored search for the first qualifying word after the cut. For a cut ending at 12.0
    // seconds, words starting from 11.85 on are considered.
    for (std::size_t i = 0; i < source_words.size(); ++i) {
      const auto& word = source_words[i];
      if (is_boundary_word(word) && word.start_seconds >= merged.end_seconds - kBoundaryReachSeconds) {
        boundary.push_back(i);
        break;
      }
    }
  }
  // A word between two neighbouring cuts is found twice. Sorting puts the copies side by side,
  // which std::unique needs, and it also lists the details in source order.
  std::ranges::sort(boundary);
  boundary.erase(std::unique(boundary.begin(), boundary.end()), boundary.end());

  CleanupCheck check{CleanupCheckKind::rendered_boundary_words, true, {}};
  // With no boundary words or no retained words there is nothing to compare, and the check passes
  // without details.
  if (!boundary.empty() && !retained.empty()) {
    for (const std::size_t i : boundary) {
      const auto position = std::ranges::find(retained, i);
      // A boundary word whose midpoint fell inside a cut was not meant to survive, so its absence
      // is no failure.
      if (position == retained.end()) continue;
      if (found[static_cast<std::size_t>(position - retained.begin())]) continue;
      const auto& word = source_words[i];
      check.details.push_back("rendered transcript did not preserve boundary word '" + word.text + "' from " +
                              ffmpeg_seconds(word.start_seconds) + "-" + ffmpeg_seconds(word.end_seconds));
    }
  }
  check.passed = check.details.empty();
  return check;
}

// An ordinary function, not a coroutine: run_cleanup copies the context while this call is still
// running, so the reference is not held by the returned task.
Task<Result<CleanupResult>> cleanup_speech(const EngineContext& context, CleanupSpeechArgs args,
                                           bool defer_uncertain_fillers) {
  return run_cleanup(context, std::move(args), defer_uncertain_fillers);
}

}  // namespace zuvo
