/*
 * Adds sound effects to a finished video while its picture stream is copied. The handler probes
 * and resolves the source, validates the effects, reads the audio lineage of all inputs, then
 * reserves the output name before it builds the FFmpeg command. finish_render takes that command
 * together with a RenderTail, which carries the output check and the lineage to record. A failure
 * at any of these steps returns its error at once, so bad input is refused before FFmpeg is
 * started for the mix.
 */
#include <string>
#include <vector>

#include "video/args/mix_audio_args.h"
#include "video/audio_mix/effect_checks.h"
#include "video/audio_mix/effects_mix_graph.h"
#include "video/audio_mix/mix_command.h"
#include "video/audio_mix/mix_output.h"
#include "video/encoding/audio_encoding.h"
#include "video/engine/engine_context.h"
#include "video/media/stream_ends.h"
#include "video/render_tail/render_tail.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/tools/mix_audio_tool.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kMixAudioDescription =
    "Add prompt-requested sound effects to an already edited video without re-encoding its picture. Copies video "
    "packets and rotation metadata; mixes and encodes audio only. Use for keyboard-sound-only revisions instead of "
    "re-rendering captions. Effects are added to existing audio; to replace an effect use the clean pre-effect "
    "master.";
// The first effect's FFmpeg input: input 0 is the video.
constexpr std::size_t kFirstEffectInput = 1;

// The tool's answer. fields() pairs each JSON name with its member for write_record, so a new
// member has to be added there as well to appear in the answer.
struct MixAudioResult {
  std::string input_path;
  std::string output_path;
  bool video_stream_copied = true;
  double output_duration_seconds = 0;
  std::vector<AudioEffect> audio_effects;

  static constexpr std::string_view record_name = "MixAudioResult";
  static constexpr auto fields() {
    return std::tuple{field("input_path", &MixAudioResult::input_path, ""),
                      field("output_path", &MixAudioResult::output_path, ""),
                      field("video_stream_copied", &MixAudioResult::video_stream_copied, ""),
                      field("output_duration_seconds", &MixAudioResult::output_duration_seconds, ""),
                      field("audio_effects", &MixAudioResult::audio_effects, "")};
  }
};

Task<OperationOutcome> video_mix_audio(SharedContext context, MixAudioArgs args) {
  // Refused before probing, as an empty list would leave nothing to mix.
  if (args.audio_effects.empty()) {
    co_return Error("audio-only mixing requires at least one requested effect", ErrorKind::invalid_input);
  }
  auto probed = co_await probe_media_content(*context, args.input_path);
  if (!probed.ok()) co_return std::move(probed).error();
  const MediaInfo source = std::move(probed).value();
  auto video = resolve_video_input(context->workspace_root, args.input_path);
  if (!video.ok()) co_return std::move(video).error();
  // The probe has to come first, because the effects are checked against the source's media facts.
  auto effects_check = validate_audio_effects(*context, args.audio_effects, source);
  auto effect_files = co_await std::move(effects_check);
  if (!effect_files.ok()) co_return std::move(effect_files).error();

  // The video comes first, then the effects in request order: a video with two effects gives three
  // lineage inputs.
  std::vector<std::string> lineage_inputs = {args.input_path};
  for (const auto& effect : args.audio_effects) lineage_inputs.push_back(effect.input_path);
  auto lineage = read_audio_lineage(*context, lineage_inputs, LineageOperation::edit);
  if (!lineage.ok()) co_return std::move(lineage).error();
  auto extension = mix_output_extension(args.output_name);
  if (!extension.ok()) co_return std::move(extension).error();
  // The name is reserved after the input checks, so a request they refuse takes no output name.
  auto reserved = reserve_artifact(*context, args.output_name, *extension);
  if (!reserved.ok()) co_return std::move(reserved).error();
  ArtifactReservation output = std::move(reserved).value();
  const std::string audio_codec(audio_codec_for_output(args.output_name));
  // FFmpeg writes a partial file of this call's; the output name appears only once checked.
  auto partial = output.create_partial();
  if (!partial.ok()) co_return std::move(partial).error();

  platform::ChildCommand command;
  command.program = context->tools.ffmpeg;
  // The graph counts effects from input 1, so in the FFmpeg inputs the video must stay ahead of
  // the effect files.
  command.args = mix_ffmpeg_args({*video, *effect_files, effects_mix_graph(args.audio_effects, kFirstEffectInput),
                                  audio_codec, source.duration_seconds, *partial});
  RenderTail tail{{PerformanceStage::audio_mix, "audio-only mix", false}};
  // The lambda holds source by reference. That is sound because source lives in this coroutine's
  // frame until finish_render has been awaited.
  tail.check = [&](const MediaInfo& mixed) { return refused_unless_ok(check_mix_output(source, mixed)); };
  // A lineage that cannot be written leaves the mix published, for diagnosis.
  tail.lineage = OutputLineage{std::move(lineage).value(), audio_codec == "aac"};
  // output is passed by pointer and stays owned here, so it must outlive the await.
  auto finishing = finish_render(*context, std::move(tail), std::move(command), &output);
  auto finished = co_await std::move(finishing);
  if (!finished.ok()) co_return std::move(finished).error();
  const MediaInfo& mixed = finished->output;
  MixAudioResult result;
  result.input_path = args.input_path;
  // Path and duration come from the finished output, not from the request or the source.
  result.output_path = mixed.path;
  result.output_duration_seconds = mixed.duration_seconds;
  // Moved last, since the lineage list, the validation and the filter graph all read the effects
  // earlier.
  result.audio_effects = std::move(args.audio_effects);
  co_return write_record(result);
}

}  // namespace

ToolRegistration video_mix_audio_tool() {
  return make_tool<MixAudioArgs>("video_mix_audio", kMixAudioDescription, kWritingHints, video_mix_audio);
}

}  // namespace zuvo
