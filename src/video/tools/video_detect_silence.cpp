/*
 * Registers the silence-detection tool, which fills in missing settings, awaits the detection and
 * returns its record or its error.
 */
#include "video/args/silence_args.h"
#include "video/engine/engine_context.h"
#include "video/silence/silence_detection.h"
#include "video/tools/silence_tools.h"

namespace zuvo {
namespace {

constexpr std::string_view kDetectSilenceDescription =
    "Detect silent intervals in a local video's audio using FFmpeg. Returns exact intervals and total silent "
    "duration without changing the file.";

Task<OperationOutcome> video_detect_silence(SharedContext context, DetectSilenceArgs args) {
  // Each setting falls back to its default separately, so a caller may give one and omit the
  // other. The test is for presence, not value: an explicit 0 is passed on and not replaced.
  auto detection = co_await detect_silence(*context, args.input_path, args.noise_db.value_or(kDefaultNoiseDb),
                                           args.minimum_duration_seconds.value_or(kDefaultMinimumSilenceSeconds));
  if (!detection.ok()) co_return std::move(detection).error();
  co_return write_record(detection.value());
}

}  // namespace

ToolRegistration video_detect_silence_tool() {
  return make_tool<DetectSilenceArgs>("video_detect_silence", kDetectSilenceDescription,
                                      kReadOnlyHints, video_detect_silence);
}

}  // namespace zuvo
