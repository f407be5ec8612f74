/*
 * Runs one transcription from request to saved JSON document as a single coroutine,
 * run_transcription, which both public entry points start. It checks the request, input, output
 * name, model and tool, extracts speech audio, runs whisper-cli in a scratch folder and reads its
 * JSON back. The timing evidence is verified before the words are built, and the GPU evidence
 * before the transcript file is created, so a run that fails either check writes no transcript. A
 * failed alignment instead saves whisper's JSON as an evidence file whose path goes into the
 * error.
 */
#include "video/transcript/whisper_transcription.h"

#include <array>

#include "base/text.h"
#include "platform/files.h"
#include "video/acceleration/transcription_acceleration.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/engine/tool_discovery.h"
#include "video/media/stream_ends.h"
#include "video/transcript/speech_audio.h"
#include "video/transcript/whisper_output.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxLanguageBytes = 16;
// The transcript file is written whole in one go; whisper's JSON is read whole.
constexpr std::size_t kWhisperJsonMaxBytes = std::size_t{1} << 31;

constexpr std::array<std::string_view, 6> kAudioExtensions = {"flac", "aac", "m4a", "mp3", "ogg", "wav"};
// Compared with the whole name, so a plain "large" or a name with a quantization suffix does not
// match.
constexpr std::array<std::string_view, 11> kDtwPresets = {"tiny",      "base",      "small",    "medium",
                                                          "tiny.en",   "base.en",   "small.en", "medium.en",
                                                          "large-v1",  "large-v2",  "large-v3"};

// Accepts 1 to 16 ASCII letters or hyphens, because the value is handed to whisper-cli as an
// argument. "en" and "auto" pass; an empty string and "en_US" do not.
Status check_language(std::string_view language) {
  bool valid = !language.empty() && language.size() <= kMaxLanguageBytes;
  for (const char c : language) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-');
  }
  if (!valid) return Error("language must be a short Whisper language code such as en, or auto", ErrorKind::invalid_input);
  return {};
}

// ASCII case is ignored, so "talk.MP3" counts as audio. A path without an extension does not.
bool is_audio_extension(const std::filesystem::path& path) {
  const auto extension = path_extension(path.native());
  if (!extension) return false;
  for (const auto known : kAudioExtensions) {
    if (equals_ignore_ascii_case(*extension, known)) return true;
  }
  return false;
}

Result<std::string> read_whisper_json_text(const std::filesystem::path& path) {
  auto file = ZUVO_TRY(platform::open_read_only(path));
  return platform::read_up_to(file.get(), kWhisperJsonMaxBytes);
}

// The evidence file's display path; errors already carry their context line.
Result<std::string> save_alignment_evidence(const EngineContext& context, std::string_view output_name,
                                            const Json& whisper) {
  // The suffix follows the full output name, extension included: "talk.json" gives
  // "talk.json-alignment-failure.json".
  const std::string name = std::string(output_name) + std::string(kAlignmentEvidenceSuffix);
  auto reserved = reserve_artifact(context, name, "json");
  if (!reserved.ok()) return Error(std::move(reserved).error().context("could not allocate alignment evidence"));
  if (auto written = write_json_atomic(reserved->path(), whisper); !written.ok()) {
    return std::move(written).error().context("could not save alignment evidence");
  }
  // Reached only after the JSON was written, so a failed write never keeps the reservation.
  reserved->mark_created();
  reserved->keep();
  return workspace_display_path(context.workspace_root, reserved->path());
}

// "Error" joined into one context line over `alignment`.
Error over_alignment_error(Error alignment, const Error& evidence_failure) {
  return std::move(alignment).context(evidence_failure.single_line());
}

// Both parameters are taken by value on purpose: they live in the coroutine's frame, while a
// reference could dangle once the caller has returned the unfinished task.
Task<Result<TranscriptResult>> run_transcription(EngineContext context, TranscriptionRequest request) {
  // Steps 1 to 7: nothing is extracted or loaded before every check passed.
  if (auto language = check_language(request.language); !language.ok()) co_return std::move(language).error();
  // An exact comparison, so "auto" and "EN" are refused for this profile as well.
  if (request.profile == TranscriptionProfile::filler_detection && request.language != "en") {
    co_return Error("filler_detection is experimental and requires language=en", ErrorKind::invalid_input);
  }
  auto checked = check_transcription_input(context.workspace_root, request.input_path);
  if (!checked.ok()) co_return std::move(checked).error();
  const std::filesystem::path input = std::move(checked).value();
  auto probing = run_ffprobe_content(context, request.input_path, input);
  auto probed = co_await std::move(probing);
  if (!probed.ok()) co_return std::move(probed).error();
  // The extension check lets any video file through; one without sound is stopped here, before the
  // costly steps.
  if (!probed->has_audio) {
    co_return Error("input has no audio stream, so it cannot be transcribed", ErrorKind::invalid_input);
  }
  const double duration_seconds = probed->duration_seconds;
  // Held to the end, so no other call of this engine takes the name meanwhile.
  auto reserved = reserve_artifact(context, request.output_name, "json");
  if (!reserved.ok()) co_return std::move(reserved).error();
  ArtifactReservation output = std::move(reserved).value();
  auto model_checked = check_whisper_model(context);
  if (!model_checked.ok()) co_return std::move(model_checked).error();
  const std::filesystem::path model = std::move(model_checked).value();
  auto tool_check = check_required_tool(context.tools.whisper_cli);
  if (auto tool = co_await std::move(tool_check); !tool.ok()) co_return std::move(tool).error();

  auto workspace_made = create_scratch_dir();
  if (!workspace_made.ok()) co_return std::move(workspace_made).error().context("could not create transcription workspace");
  // This folder and the speech folder below are held by locals until the task ends. whisper-cli
  // reads its audio from one and writes its JSON into the other, which is read after the run.
  const TempFolder workspace = std::move(workspace_made).value();
  auto extraction = extract_speech_wav(context, input);
  auto extracted = co_await std::move(extraction);
  if (!extracted.ok()) co_return std::move(extracted).error();
  const std::shared_ptr<TempFolder> speech = std::move(extracted).value();
  auto speech_wav = platform::canonical_path(speech->path() / kSpeechWavName);
  if (!speech_wav.ok()) co_return std::move(speech_wav).error();

  platform::ChildCommand command;
  command.program = context.tools.whisper_cli;
  if (request.profile == TranscriptionProfile::filler_detection) {
    command.args.insert(command.args.end(), {"--prompt", std::string(kFillerPrimingPrompt)});
  }
  // "-ng" turns off whisper-cli's GPU use.
  if (context.transcription == AccelerationMode::software) command.args.push_back("-ng");
  if (request.word_alignment) {
    auto preset = dtw_preset_for_model(model);
    if (!preset.ok()) co_return std::move(preset).error();
    // "-nfa" turns flash attention off, because whisper.cpp cannot compute DTW timestamps with it
    // on.
    command.args.insert(command.args.end(), {"-dtw", *preset, "-nfa"});
  }
  const std::filesystem::path output_base = workspace.path() / kWhisperOutputBase;
  // "-ojf" asks for the full JSON, which includes the per-token data the parser needs. "-of" takes
  // a path without extension; whisper-cli adds ".json" itself, which is why the read below appends
  // it.
  command.args.insert(command.args.end(), {"-m", model.string(), "-f", speech_wav->string(), "-l", request.language,
                                           "-ojf", "-of", output_base.string()});
  // Selects the stderr lines that are kept as text; verify_whisper_gpu_backend reads them after
  // the run to check the acceleration.
  command.keep_stderr_line = is_whisper_backend_line;
  auto run = run_timed_child(context.performance, PerformanceStage::transcription, std::move(command));
  auto ran = co_await std::move(run);
  if (!ran.ok()) co_return std::move(ran).error().context("failed to launch whisper-cli");
  // A run that gave no result was handled above; here the process ran but ended unsuccessfully, so
  // its stderr supplies the reason.
  if (!ran->exit.success()) {
    co_return Error("local Whisper transcription failed: " + stderr_excerpt(ran->stderr_lines));
  }

  auto json_text = read_whisper_json_text(output_base.string() + ".json");
  if (!json_text.ok()) co_return std::move(json_text).error().context("whisper-cli did not create its JSON output");
  auto parsed = parse_json(*json_text);
  if (!parsed.ok()) co_return std::move(parsed).error().context("whisper-cli returned invalid JSON");
  const Json whisper = std::move(parsed).value();

  // This must come before parsing, which would replace a missing onset with the token's start
  // timestamp and so hide the failure. With word alignment off the verification succeeds at once
  // and no evidence is saved.
  auto timing = write_alignment_evidence(verify_dtw_evidence(whisper, request.word_alignment), context,
                                         request.output_name, whisper);
  if (!timing.ok()) co_return std::move(timing).error();
  auto transcribed = parse_whisper_json(whisper);
  if (!transcribed.ok()) co_return std::move(transcribed).error();
  WhisperTranscript words = std::move(transcribed).value();
  // Valid onsets on their own are not enough: two words may still share one or be out of order,
  // which shows only after the tokens are joined. The evidence is then saved as for a failed
  // verification.
  if (request.word_alignment) {
    if (auto ends = apply_dtw_onset_ends(words.words, duration_seconds); !ends.ok()) {
      auto saved = save_alignment_evidence(context, request.output_name, whisper);
      if (!saved.ok()) co_return std::move(saved).error();
      co_return std::move(ends).error().context("alignment evidence=" + *saved);
    }
  }
  // Needs the words with their final ends, and has to run before they are moved into the result.
  auto detection = build_filler_detection(request.profile, words.words);
  auto acceleration = verify_whisper_gpu_backend(ran->stderr_lines.kept_text(), context.transcription);
  if (!acceleration.ok()) co_return std::move(acceleration).error();

  TranscriptResult result;
  result.timing_method = *timing;
  result.filler_detection = std::move(detection);
  result.acceleration = std::move(acceleration).value();
  result.input_path = request.input_path;
  result.output_path = workspace_display_path(context.workspace_root, output.path());
  result.language = request.language;
  result.text = std::move(words.text);
  // The count is read before the next line moves the words away; swapped, it would no longer be
  // reliable.
  result.word_count = words.words.size();
  result.words = std::move(words.words);

  // Created exclusively: a file some other writer put there meanwhile is never replaced.
  const auto write_error = [&](Error error) {
    return std::move(error).context("could not write transcript: " + output.path().string());
  };
  auto file = platform::create_exclusive(output.path(), 0666);
  if (!file.ok()) co_return write_error(std::move(file).error());
  // Marked right after creation, so the reservation already knows of the file if the write below
  // fails. keep follows only after the whole document was written.
  output.mark_created();
  if (auto written = platform::write_all(file->get(), transcript_to_pretty_json(result)); !written.ok()) {
    co_return write_error(std::move(written).error());
  }
  output.keep();
  co_return result;
}

}  // namespace

Task<Result<TranscriptResult>> transcribe_with_whisper(const EngineContext& context,
                                                       const TranscriptionRequest& request) {
  return run_transcription(context, request);
}

Task<Result<TranscriptResult>> transcribe_standard(const EngineContext& context, std::string_view input_path,
                                                   std::string_view language, std::string_view output_name,
                                                   bool word_alignment) {
  // The views are copied into strings the request owns, since the task can outlive the caller's
  // buffers.
  TranscriptionRequest request{std::string(input_path), std::string(language), std::string(output_name),
                               word_alignment, TranscriptionProfile::standard};
  return run_transcription(context, std::move(request));
}

Result<std::filesystem::path> check_transcription_input(const std::filesystem::path& workspace_root,
                                                        std::string_view input_path) {
  auto resolved = ZUVO_TRY(resolve_in_workspace(workspace_root, input_path));
  // Links are followed, so a link to a regular file is accepted, while a folder named "talk.mp3"
  // is refused. A status that cannot be read counts as not regular and gives the same error.
  const auto status = platform::status_following_links(resolved);
  const bool regular = status.ok() && status->type == platform::FileType::regular;
  if (!regular || !(is_audio_extension(resolved) || is_video_extension(resolved))) {
    return Error("unsupported transcription input: " + std::string(input_path), ErrorKind::invalid_input);
  }
  return resolved;
}

Result<std::filesystem::path> check_whisper_model(const EngineContext& context) {
  if (!context.whisper_model) {
    return Error(
        "MARLET_WHISPER_MODEL is not configured; point it to a local whisper.cpp GGML model such as ggml-base.en.bin",
        ErrorKind::invalid_input);
  }
  // A missing file and a folder share one message, since either way there is no model to load.
  const auto status = platform::status_following_links(*context.whisper_model);
  if (!status.ok() || status->type != platform::FileType::regular) {
    return Error("configured Whisper model does not exist or is not a file: " + context.whisper_model->string(),
                 ErrorKind::invalid_input);
  }
  return *context.whisper_model;
}

Result<std::string> dtw_preset_for_model(const std::filesystem::path& model) {
  // stem drops only the last extension, so "ggml-base.en.bin" becomes "ggml-base.en" and the dot
  // inside the model name survives.
  const std::string stem = model.filename().stem().native();
  if (stem.empty() || !is_valid_utf8(stem) || !stem.starts_with("ggml-")) {
    return Error("caption alignment requires a conventionally named ggml Whisper model", ErrorKind::invalid_input);
  }
  // 5 is the length of "ggml-". "ggml-small.bin" leaves "small", a known preset, while
  // "ggml-small-q5_1.bin" leaves "small-q5_1" and is refused.
  const std::string rest = stem.substr(5);
  for (const auto preset : kDtwPresets) {
    if (rest == preset) return rest;
  }
  return Error("caption DTW alignment does not recognize model " + rest +
                   "; use a supported unquantized model filename",
               ErrorKind::invalid_input);
}

// A success returns before any file is touched. On failure the alignment error stays the base of
// the returned error, and either the evidence path or the reason it could not be saved is added as
// context, so neither failure hides the other.
Result<TimingMethod> write_alignment_evidence(Result<TimingMethod> outcome, const EngineContext& context,
                                              std::string_view output_name, const Json& whisper) {
  if (outcome.ok()) return outcome;
  Error alignment = std::move(outcome).error();
  auto saved = save_alignment_evidence(context, output_name, whisper);
  if (!saved.ok()) return over_alignment_error(std::move(alignment), saved.error());
  return std::move(alignment).context("alignment evidence=" + *saved);
}

}  // namespace zuvo
