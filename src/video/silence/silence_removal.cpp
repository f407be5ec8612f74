/*
 * Turns detected silences into the complementary ranges to keep, and writes the finished render as
 * JSON. kept_ranges_outside_silences sweeps a cursor over the silences in start order; the cursor
 * marks where the last removal ended.
 */
#include "video/silence/silence_removal.h"

#include <algorithm>
#include <cmath>

#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/keep_range/keep_range_render.h"

namespace zuvo {

Status check_silence_padding(double padding_seconds) {
  // Phrased as "not inside the range" because NaN fails both comparisons and so is refused.
  if (!(padding_seconds >= kMinSilencePaddingSeconds && padding_seconds <= kMaxSilencePaddingSeconds)) {
    return Error("padding_seconds must be between " + shortest_decimal(kMinSilencePaddingSeconds) + " and " +
                     shortest_decimal(kMaxSilencePaddingSeconds),
                 ErrorKind::invalid_input);
  }
  return {};
}

std::vector<ClipRange> kept_ranges_outside_silences(std::vector<SilenceInterval> silences, double padding_seconds,
                                                    double duration_seconds) {
  // The sweep only moves forward, so it relies on ascending starts.
  std::stable_sort(silences.begin(), silences.end(), [](const SilenceInterval& a, const SilenceInterval& b) {
    return a.start_seconds < b.start_seconds;
  });
  std::vector<ClipRange> kept;
  double cursor = 0;
  for (const auto& silence : silences) {
    // With 10 s of media and padding 0.1, a silence from 2 to 4 keeps 0 to 2.1 and moves the
    // cursor to 3.9. One from 6 to 6.15 shrinks to 6.1 to 6.05 and is skipped, so 3.9 to 10
    // follows.
    const double removable_from = std::min(silence.start_seconds + padding_seconds, duration_seconds);
    const double removable_to = std::max(silence.end_seconds - padding_seconds, 0.0);
    if (removable_to <= removable_from) continue;
    if (removable_from - cursor >= kMinKeptSoundSeconds) kept.push_back({cursor, removable_from});
    // A sound too short to keep is swallowed as the cursor passes it. The maximum stops a silence
    // nested in an earlier one from pulling the cursor back.
    cursor = std::max(cursor, removable_to);
  }
  if (duration_seconds - cursor >= kMinKeptSoundSeconds) kept.push_back({cursor, duration_seconds});
  if (kept.empty()) kept.push_back({0, duration_seconds});
  return kept;
}

OrderedJson remove_silence_result_json(const KeepRangeRender& render) {
  // JSON has no NaN or infinity, so such numbers become null.
  OrderedJson fades = OrderedJson::array();
  for (const double fade : render.applied_audio_fade_seconds) fades.push_back(finite_or_null<OrderedJson>(fade));
  OrderedJson out = OrderedJson::object();
  out["audio_fade_ms"] = render.audio_fade_ms ? OrderedJson(*render.audio_fade_ms) : OrderedJson(nullptr);
  out["applied_audio_fade_seconds"] = std::move(fades);
  out["acceleration"] = acceleration_report_json(render.acceleration);
  out["encoder"] = write_record(render.encoder);
  out["input_path"] = render.input_path;
  out["output_path"] = render.output_path;
  out["input_duration_seconds"] = finite_or_null<OrderedJson>(render.input_duration_seconds);
  out["output_duration_seconds"] = finite_or_null<OrderedJson>(render.output_duration_seconds);
  out["kept_ranges"] = write_kept_ranges(render.kept_ranges);
  out["removed_seconds"] = finite_or_null<OrderedJson>(render.removed_seconds);
  return out;
}

}  // namespace zuvo
