// Silent stretches of a video's audio, found by FFmpeg's silencedetect filter:
// FFmpeg measures, the engine reads its diagnostic lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/async.h"
#include "base/record.h"
#include "base/result.h"
#include "video/engine/engine_context.h"

namespace zuvo {

inline constexpr double kMinNoiseDb = -100;
inline constexpr double kMaxNoiseDb = 0;
inline constexpr double kMinSilenceSeconds = 0.05;
inline constexpr double kMaxSilenceSeconds = 60;

inline constexpr std::string_view kSilenceStartMarker = "silence_start:";
inline constexpr std::string_view kSilenceEndMarker = "silence_end:";

struct SilenceInterval {
  // Raised to 0 when FFmpeg reports a negative start.
  double start_seconds = 0;
  // Lowered to the media duration when FFmpeg reports a later end.
  double end_seconds = 0;
  // FFmpeg's end minus FFmpeg's start, before either clamp.
  double duration_seconds = 0;

  static constexpr std::string_view record_name = "SilenceInterval";
  static constexpr auto fields() {
    return std::tuple{field("start_seconds", &SilenceInterval::start_seconds, ""),
                      field("end_seconds", &SilenceInterval::end_seconds, ""),
                      field("duration_seconds", &SilenceInterval::duration_seconds, "")};
  }
};

// Written as the result of video_detect_silence: the field table is in the
// result's key order.
struct SilenceDetection {
  std::string input_path;
  std::vector<SilenceInterval> intervals;
  double duration_seconds = 0;
  double noise_db = 0;
  double minimum_duration_seconds = 0;
  Usize silence_count;
  double total_silence_seconds = 0;

  static constexpr std::string_view record_name = "SilenceDetection";
  static constexpr auto fields() {
    return std::tuple{field("input_path", &SilenceDetection::input_path, ""),
                      field("duration_seconds", &SilenceDetection::duration_seconds, ""),
                      field("noise_db", &SilenceDetection::noise_db, ""),
                      field("minimum_duration_seconds", &SilenceDetection::minimum_duration_seconds, ""),
                      field("silence_count", &SilenceDetection::silence_count, ""),
                      field("total_silence_seconds", &SilenceDetection::total_silence_seconds, ""),
                      field("intervals", &SilenceDetection::intervals, "")};
  }
};

// Range checks of the two detection settings, noise level first.
Status check_silence_settings(double noise_db, double minimum_duration_seconds);

// "silencedetect=n=-35dB:d=0.8".
std::string silencedetect_filter(double noise_db, double minimum_duration_seconds);

// The number after the first `marker` in `line`; none when the marker is absent.
Result<std::optional<double>> parse_silence_value(std::string_view line, std::string_view marker);

// The intervals FFmpeg's standard error reports, in its order, clamped to
// 0..media_duration; a silence still open at the end closes at the duration, and one that
// starts at or after it is none.
Result<std::vector<SilenceInterval>> silence_intervals_from_stderr(std::string_view stderr_bytes,
                                                                   double media_duration_seconds);

// Intervals with their count and total, for `input_path` as the caller wrote it.
SilenceDetection make_silence_detection(std::string input_path, std::vector<SilenceInterval> intervals,
                                        double duration_seconds, double noise_db, double minimum_duration_seconds);

// Copies what it uses into the task it returns.
Task<Result<SilenceDetection>> detect_silence(const EngineContext& context, std::string_view input_path,
                                              double noise_db, double minimum_duration_seconds);

}  // namespace zuvo
