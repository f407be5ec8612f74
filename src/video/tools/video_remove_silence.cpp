/*
 * Cuts the silent stretches out of a video in a single call. The handler checks the padding,
 * detects silences, turns them into the ranges to keep and renders those at normal speed.
 * Detection and rendering get the same input path, so the ranges are on the clock of the file
 * being cut.
 */
#include "video/args/silence_args.h"
#include "video/engine/engine_context.h"
#include "video/keep_range/keep_range_render.h"
#include "video/silence/silence_detection.h"
#include "video/silence/silence_removal.h"
#include "video/tools/silence_tools.h"

namespace zuvo {
namespace {

constexpr std::string_view kRemoveSilenceDescription =
    "Detect silence and render a new cut with qualifying silent intervals removed. Returns the exact retained "
    "ranges and output path; never changes the source.";

Task<OperationOutcome> video_remove_silence(SharedContext context, RemoveSilenceArgs args) {
  // Checked first, so a bad padding fails before the detection work. The default is the same as
  // the one used for the ranges below, so the value checked is the value applied.
  if (auto padding = check_silence_padding(args.padding_seconds.value_or(kDefaultSilencePaddingSeconds));
      !padding.ok()) {
    co_return std::move(padding).error();
  }
  auto detection = co_await detect_silence(*context, args.input_path, args.noise_db.value_or(kDefaultNoiseDb),
                                           args.minimum_duration_seconds.value_or(kDefaultMinimumSilenceSeconds));
  if (!detection.ok()) co_return std::move(detection).error();
  std::vector<ClipRange> kept =
      kept_ranges_outside_silences(detection->intervals, args.padding_seconds.value_or(kDefaultSilencePaddingSeconds),
                                   detection->duration_seconds);
  // The test is for presence, not for value: a given fade of 0 is kept as 0, and the default
  // applies just when the field is missing.
  const std::uint16_t fade_ms = args.audio_fade_ms ? args.audio_fade_ms->value : kDefaultSilenceAudioFadeMs;
  auto render = render_keep_ranges_1x(*context, args.input_path, std::move(kept), fade_ms, args.output_name,
                                      effective_quality(args.quality));
  auto rendered = co_await std::move(render);
  if (!rendered.ok()) co_return std::move(rendered).error();
  co_return remove_silence_result_json(rendered.value());
}

}  // namespace

ToolRegistration video_remove_silence_tool() {
  return make_tool<RemoveSilenceArgs>("video_remove_silence", kRemoveSilenceDescription,
                                      kWritingHints, video_remove_silence);
}

}  // namespace zuvo
