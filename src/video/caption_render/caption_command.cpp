/*
 * Assembles the FFmpeg argument list in the order FFmpeg needs: inputs, graph and maps, encoder,
 * then audio and output. The decoder and encoder steps each take the command over and hand it back
 * extended, while the three public argument builders depend on the plan alone. Input numbers and
 * labels must agree with those the overlay graph uses.
 */
#include "video/caption_render/caption_command.h"

#include "video/acceleration/decode_choice.h"
#include "video/audio_mix/effects_mix_graph.h"
#include "video/caption_render/caption_card_sequence.h"
#include "video/caption_render/caption_overlay_graph.h"
#include "video/encoding/encoder_selection.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

void append_caption_args(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Takes everything by value: the coroutine's frame then owns the context, source and plan across
// its suspensions, whatever happens to the caller's objects.
Task<Result<CaptionCommand>> build_caption_command_owned(EngineContext context, std::string input_label,
                                                 std::filesystem::path source, CaptionCommandPlan plan) {
  platform::ChildCommand command;
  command.program = context.tools.ffmpeg;
  // The overlay graph rotates the source itself, so FFmpeg's automatic rotation must be off or the
  // picture would be turned twice.
  command.args = {"-hide_banner", "-nostdin", "-noautorotate"};
  auto adding = add_decoded_input(std::move(command), std::move(input_label), source, decoder_settings(context));
  auto added = co_await std::move(adding);
  DecodedRenderInput decoded = ZUVO_CO_TRY(std::move(added));
  // Must follow the source, which is input 0, since FFmpeg numbers inputs in the order they are
  // given.
  append_caption_args(decoded.command.args, caption_image_and_effect_inputs(plan));
  append_caption_args(decoded.command.args, caption_graph_and_maps(plan));
  auto selecting = select_encoder(context.encoder_selector, std::move(decoded.command), plan.output_width,
                                  plan.output_height, plan.quality);
  auto selected = co_await std::move(selecting);
  if (!selected.ok()) co_return std::move(selected).error();
  CaptionCommand out{std::move(selected->command), std::move(decoded.acceleration), std::move(selected->choice)};
  append_caption_args(out.command.args, caption_audio_and_output(plan));
  co_return out;
}

}  // namespace

std::vector<std::string> caption_image_and_effect_inputs(const CaptionCommandPlan& plan) {
  std::vector<std::string> args;
  const std::string& rate = plan.output_rate;
  if (!plan.card_images.empty()) {
    // One picture, which its overlay repeats: an input that never ends left each overlay
    // unsure the card would outlast the picture it was given, and it copied every picture.
    append_caption_args(args, {"-threads:v", "1", "-framerate", rate, "-i",
                               plan.card_images.front().string()});
  }
  // This input exists only from two cards on, which moves the effects: they start at input 1
  // without cards, 2 with one card and 3 with more, as caption_card_input_count reckons for the
  // mix graph.
  if (plan.card_images.size() > kFirstSequencedCard) {
    append_caption_args(args, {"-reinit_filter", "0", "-threads:v", "1", "-framerate", rate, "-f", "image2",
                               "-pattern_type", "sequence", "-start_number", std::to_string(kFirstSequencedCard),
                               "-i", card_sequence_pattern(plan.card_sequence)});
  }
  for (const auto& effect : plan.effect_inputs) append_caption_args(args, {"-i", effect.string()});
  return args;
}

std::vector<std::string> caption_graph_and_maps(const CaptionCommandPlan& plan) {
  std::vector<std::string> args = {"-filter_complex_threads", "1"};
  append_caption_args(args, plan.graph_args);
  // The same exact comparison with 1.0 decides in caption_audio_and_speed_branches whether the
  // speed labels exist; if the two differed, a map would name a label the graph never writes.
  const bool retimed = plan.playback_speed != 1.0;
  append_caption_args(args, {"-map", std::string(retimed ? kSpeedVideoLabel : kCaptionedVideoLabel)});
  if (plan.source_has_audio) {
    std::string audio = std::string(kSpeedAudioLabel);
    // At speed 1 without effects the source's audio stream is mapped directly, past the graph;
    // with effects it is the mix.
    if (!retimed) audio = plan.effect_inputs.empty() ? std::string(kSourceAudioStream) : std::string(kMixedAudioLabel);
    append_caption_args(args, {"-map", audio});
  }
  return args;
}

// The output length follows the speed: 60 s of source at 1.5 gives "-t" 40 s. `playback_speed`
// must therefore not be zero.
std::vector<std::string> caption_audio_and_output(const CaptionCommandPlan& plan) {
  std::vector<std::string> args;
  if (plan.source_has_audio) {
    // FFmpeg cannot stream-copy what a filter produced, so `copy_audio` fits only a plan with no
    // effects and speed 1.
    if (plan.copy_audio) {
      append_caption_args(args, {"-c:a", "copy"});
    } else {
      append_caption_args(args, {"-c:a", plan.audio_codec, "-b:a", std::string(kCaptionAudioBitRate)});
    }
  }
  // "-y" lets FFmpeg write into the partial file this call created exclusively.
  append_caption_args(args, {"-movflags", "+faststart", "-t",
                             ffmpeg_seconds(plan.source_duration_seconds / plan.playback_speed), "-y",
                             plan.output.string()});
  return args;
}

// Not a coroutine itself: it copies the context before returning, so the task holds no reference
// to the caller's `context`.
Task<Result<CaptionCommand>> build_caption_command(const EngineContext& context, std::string input_label,
                                                   std::filesystem::path source, CaptionCommandPlan plan) {
  return build_caption_command_owned(context, std::move(input_label), std::move(source), std::move(plan));
}

}  // namespace zuvo
