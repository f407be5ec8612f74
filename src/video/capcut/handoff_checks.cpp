/*
 * Decides whether a report, its clean video and its styled reference can be packaged together, and
 * picks the caption layer to hand over. The functions share no state and change nothing; each
 * turns a failed condition into a refusal.
 */
#include "video/capcut/handoff_checks.h"

#include <cmath>

#include "video/media/pixel_shape.h"

namespace zuvo {
namespace {

// The limit is inclusive: 10.00 and 10.04 match, 10.00 and 10.06 do not.
bool within_handoff_tolerance(double a, double b) { return std::abs(a - b) <= kHandoffDurationToleranceSeconds; }

}  // namespace

// Compared without tolerance, so 1.001 is refused too.
Status check_handoff_speed(const HandoffReport& report) {
  if (report.playback_speed.value_or(1.0) != 1.0) return refusal(kHandoffSpeedMismatch);
  return {};
}

// Pixel shape counts: 720x576 with 64:45 pixels gives 720/576 * 64/45 = 1.778, not 1.25.
Result<double> report_aspect_ratio(const MediaInfo& media) {
  if (!media.display_width) return refusal("video width");
  if (!media.display_height) return refusal("video height");
  // As shown: a caption canvas of a DV widescreen source is 16:9 in square pixels, as the source
  // is in its 64:45 ones.
  return shown_aspect_ratio({{media.display_width->value, media.display_height->value}, upright_pixel_ratio(media)});
}

Status check_handoff_media(const HandoffReport& report, const MediaInfo& clean, const MediaInfo& styled) {
  // NaN fails every comparison below, so an unknown duration never passes.
  const bool matching = clean.has_video && styled.has_video && clean.has_audio == styled.has_audio &&
                        std::isfinite(report.input_duration_seconds) &&
                        std::isfinite(report.output_duration_seconds) &&
                        within_handoff_tolerance(clean.duration_seconds, styled.duration_seconds) &&
                        within_handoff_tolerance(clean.duration_seconds, report.input_duration_seconds) &&
                        within_handoff_tolerance(styled.duration_seconds, report.output_duration_seconds) &&
                        styled.display_width && styled.display_width->value == report.width.value &&
                        styled.display_height && styled.display_height->value == report.height.value;
  // The report's two durations are only tied through the videos, so they may lie up to 0.15 s
  // apart: input 9.95, clean 10.00, styled 10.05, output 10.10.
  if (!matching) return refusal(kHandoffMediaMismatch);
  // The reference's dimensions are known by now, but the clean video's may still be missing and
  // are refused here.
  const double clean_ratio = ZUVO_TRY(report_aspect_ratio(clean));
  const double styled_ratio = ZUVO_TRY(report_aspect_ratio(styled));
  // Written as a negated "<=" so that a NaN ratio is refused. In square pixels 1920x1080 against
  // 1366x768 differs by 0.0009 and passes.
  if (!(std::abs(clean_ratio - styled_ratio) <= kHandoffAspectTolerance)) return refusal(kHandoffAspectMismatch);
  return {};
}

// The pointer leads into `report.layers`, so the report must outlive it and its layers must not be
// changed meanwhile.
Result<const CaptionLayer*> select_handoff_layer(const HandoffReport& report, std::string_view name) {
  const CaptionLayer* found = nullptr;
  for (const auto& layer : report.layers) {
    if (layer.name != name) continue;
    if (found != nullptr) return refusal(kHandoffLayerNotUnique);
    found = &layer;
  }
  if (found == nullptr) return refusal(kHandoffLayerNotUnique);
  return found;
}

}  // namespace zuvo
