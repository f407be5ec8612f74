// Clips that show whether picture and sound stay together: the picture turns white for
// three frames at irregular instants, and a 1 kHz beep starts at each of those instants
// when the file is played by its timestamps. Each shape is one way real recordings are
// written. The readers measure the marks from what FFmpeg decodes, placing every frame
// and every sample at its own time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "video/args/time_range.h"

namespace zuvo::testing {

// 64x36 at a nominal 30 fps, 7 s of picture; five marks, at least a second of quiet
// between beeps, so silence detection finds a pause between every two.
enum class MarkerShape {
  // MKV, H.264 + AAC: from 2.6 s on the audio packets jump 85 ms later.
  audio_gap,
  // MP4: frames last 45, 45 and 9 ms in turn; the stream still says 30 fps.
  variable_rate,
  // MP4: 8.5 s of sound under the 7 s of picture, with a sixth beep at 7.6 s.
  audio_outlasts_picture,
  // MP4: a phone's 30 fps whose frames fall on a 1/240 s grid, 37.5, 29.2 and 33.3 ms apart
  // in turn, and whose stream states no rate: FFprobe gives 240/1.
  rate_from_timestamps,
  // MP4: H.264 with B-frames and AAC priming, both carried by edit lists.
  edit_list_priming,
  // MP4: the sound starts 0.5 s after the picture.
  late_audio,
  // MP4 as a screen recorder writes it: a frame only when the screen changes. 20 s; stills
  // of different greys starting at 0, 2.1, 5, 9.3, 11.967, 13.5, 14 (a keyframe, the
  // first after the start) and 19.967 s; sound throughout with beeps about 1.2 s apart;
  // the stream still says 30 fps.
  screen_recording,
  // The same stills and sound in Matroska and in WebM (VP9 and Opus), remuxed from an MP4
  // whose stream states no rate: FFprobe gives 1000/1, the container's clock.
  screen_recording_matroska,
  screen_recording_webm,
  // WebM as a browser's recorder writes it, VP8 and Opus: a frame whenever the page is
  // painted, at irregular milliseconds (twenty frames, up to 1.3 s apart; FFprobe gives
  // 1000/1, the container's clock, and no average rate), none of them timed, no index and no
  // per-stream durations; the last picture, at 11.82 s, stays on screen to the end of the
  // sound at 12.008 s. The screen recording's beeps up to 11.05 s.
  screen_recording_browser_webm,
  // MP4 of a slide talk exported at one picture a slide: four stills of different greys, 3 s
  // each, the stream stating 1/3; H.264 with B-frames, so a decoder holds a slide or two back
  // to put them in order; sound for 12 s with the screen recording's beeps up to 11.05 s.
  slide_talk,
  // The same slides and sound in AVI, Motion JPEG and PCM: AVI's clock ticks once a picture,
  // a time base of 3/1.
  slide_talk_avi,
  // A screen recording whose picture moves now and then: 30 fps to 1 s, one picture from 1 to
  // 4 s, 30 fps to 4.5 s, one picture to 8 s, 30 fps to 8.2 s, one picture to the end at 12 s
  // (the recorder's last frame a frame before it); the screen recording's beeps up to 11.05 s.
  // MP4 on QuickTime's 1/600 clock.
  screen_recording_moving,
  // The same pictures and sound as a browser's recorder writes them (VP8 and Opus WebM, no
  // durations, no index); its last picture, at 8.2 s, stays on screen to the sound's end.
  screen_recording_moving_browser_webm,
  // The browser's pictures and sound as H.264 + AAC in Matroska, as FFmpeg writes it: the
  // video stream's DURATION tag ends the last picture, at 8.2 s, a frame later, while the file
  // lasts to the sound's end, as players show it.
  screen_recording_moving_matroska,
};

std::string marker_shape_name(MarkerShape shape);

// The cached file; generated on first use. Throws when FFmpeg fails.
std::filesystem::path marker_media_fixture(MarkerShape shape);

// Where the five marks start on the source's clock (a screen recording's stills or frames).
std::vector<double> marker_seconds(MarkerShape shape);

// What a file holds, played by its timestamps, in seconds from its start.
struct MarkTimes {
  // The first frame of each white run.
  std::vector<double> white_onsets;
  // Where each beep starts after at least 50 ms of quiet.
  std::vector<double> beep_onsets;
  // Where the last frame ends and where the sound ends.
  double picture_end_seconds = 0;
  double sound_end_seconds = 0;
  // Every frame's start and the grey at its middle (0 to 255).
  std::vector<double> frame_starts;
  std::vector<int> frame_levels;
};
MarkTimes read_mark_times(const std::filesystem::path& file);

// How far a picture may sit from its sound, or from where the cut puts it: one frame at
// the nominal rate and 5 ms.
inline constexpr double kMarkToleranceSeconds = 1.0 / 30 + 0.005;

// What a cut of `source` made into `output`, measured against the ranges asked for and
// the kept ranges the render reports. Every mark of the source inside a kept range is in
// the output at its place on the joined clock with its beep beside it, and nothing else
// is white; every beep the asked ranges hold is in the output, and one that plays past
// the picture in the source is where the cut puts it; sound and picture end together
// (within 25 ms) unless the source's own sound outlasts its picture; and the output lasts
// as long as the kept ranges, within a frame.
struct SyncMeasure {
  // Beep onset minus white onset, in milliseconds, for every kept mark.
  std::vector<double> offsets_ms;
  // One line per broken promise; empty when the cut kept everything together.
  std::vector<std::string> faults;
};
SyncMeasure measure_sync(const MarkTimes& source, const MarkTimes& output, const std::vector<ClipRange>& asked,
                         const std::vector<ClipRange>& kept, bool sound_outlasts_picture);

// A stretch of an output and where it comes from: output time `output_start` plays source
// time `source_start`, for `seconds` of the source, `speed` source seconds to an output
// second; its picture, its sound or both.
struct SourceSpan {
  double output_start = 0;
  double source_start = 0;
  double seconds = 0;
  double speed = 1;
  bool picture = true;
  bool sound = true;
};

// The spans of a cut: its kept ranges joined end to end, played at `speed`.
std::vector<SourceSpan> joined_spans(const std::vector<ClipRange>& kept, double speed = 1);

// A transition of two ranges of `source` on an output of `frames_per_second`: each clip from
// the first frame its range keeps (the frame starting at its asked start or after, unless
// that is more than `nominal_frame_seconds` away: inside a still the clip starts at the asked
// time), for its asked length in whole pictures, picture and sound alike; the second clip
// starts `overlap_seconds` before the first ends, and outside that each plays as it was.
struct TransitionSpans {
  std::vector<SourceSpan> spans;
  double output_seconds = 0;
};
TransitionSpans transition_spans(const MarkTimes& source, ClipRange first, ClipRange second, double overlap_seconds,
                                 double frames_per_second, double nominal_frame_seconds);

// What an output shows and plays against its source, held to what the spans promise: at
// every instant of a picture span (every 20 ms, away from where the source's picture
// changes, by a camera frame) the output shows the picture the source showed there; every
// beep starting inside a sound span plays at its place within 5 ms, and every beep the
// output plays is the source's at that place (where any span promises sound); the picture
// and the sound end within
// `length_tolerance_seconds` (and 5 ms) of each other and of `output_seconds`. One line per
// broken promise.
std::vector<std::string> measure_instants(const MarkTimes& source, const MarkTimes& output,
                                          const std::vector<SourceSpan>& spans, double output_seconds,
                                          double length_tolerance_seconds);

}  // namespace zuvo::testing
