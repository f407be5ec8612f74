#include "support/marker_media.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/float_word.h"
#include "base/text.h"
#include "support/media_fixtures.h"
#include "video/ffmpeg/ffprobe_compact.h"
#include "video/ffmpeg_numbers.h"

namespace zuvo::testing {
// Named: the support files are compiled together, and theirs use some of the same names.
namespace marks {

constexpr int kWidth = 64;
constexpr int kHeight = 36;
constexpr int kFramesPerSecond = 30;
constexpr double kPictureSeconds = 7;
constexpr int kWhiteFrames = 3;
constexpr int kMarkFrames[] = {20, 61, 96, 131, 169};
constexpr double kBeepSeconds = 0.1;
constexpr int kSampleRate = 48000;
// A beep is a 1 kHz sine of amplitude 0.5; an onset is where one first reaches half of it.
constexpr std::int16_t kBeepThreshold = 8192;
constexpr int kQuietBeforeOnset = kSampleRate / 20;
constexpr int kWhiteThreshold = 128;

constexpr double kGapAtSeconds = 2.6;
constexpr double kGapSeconds = 0.085;
constexpr double kVariableStepSeconds = 0.012;
constexpr double kLateAudioSeconds = 0.5;
constexpr double kLongSoundSeconds = 8.5;
constexpr double kSoundOnlyBeepSeconds = 7.6;

// A screen recording's stills: each frame's start (on a thirtieth of a second, as a
// recorder at 30 fps writes them) and its grey.
constexpr double kScreenSeconds = 20;
constexpr double kStillStarts[] = {0, 2.1, 5, 9.3, 359.0 / 30, 13.5, 14, 599.0 / 30};
constexpr int kStillLevels[] = {30, 75, 120, 165, 210, 95, 140, 185};
constexpr double kScreenBeeps[] = {0.3,  1.45, 2.7,  3.85, 5.1,  6.3,  7.45, 8.7,
                                   9.85, 11.05, 12.3, 13.7, 15.1, 16.3, 17.45, 18.7};
// The still at 14 s is a keyframe: a listing around a range late in it lands on it.
constexpr std::string_view kScreenKeyframeSeconds = "14";
// How far a camera frame's start may move a cut's content: a phone's 45 ms frames and 5 ms.
constexpr double kCameraFrameSeconds = 0.05;
constexpr int kLevelTolerance = 16;

// How late the second of every three frames of rate_from_timestamps starts (the "/240" of
// its picture source).
constexpr double kTimestampStepSeconds = 1.0 / 240;

// Frame n's start: n / 30, plus 0, 12 or 24 ms in turn at the variable rate.
double frame_start(MarkerShape shape, int n) {
  const double start = static_cast<double>(n) / kFramesPerSecond;
  if (shape == MarkerShape::variable_rate) return start + kVariableStepSeconds * (n % 3);
  if (shape == MarkerShape::rate_from_timestamps) return start + (n % 3 == 1 ? kTimestampStepSeconds : 0);
  return start;
}

std::string picture_source(MarkerShape shape) {
  std::string white;
  for (const int n : kMarkFrames) {
    if (!white.empty()) white += "+";
    white += "between(N," + std::to_string(n) + "," + std::to_string(n + kWhiteFrames - 1) + ")";
  }
  std::string source = "nullsrc=s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                       ":r=" + std::to_string(kFramesPerSecond) + ":d=" + ffmpeg_seconds(kPictureSeconds) +
                       ",geq=lum='16+219*(" + white + ")':cb=128:cr=128";
  if (shape == MarkerShape::variable_rate) {
    // A time base fine enough for the uneven steps.
    source += ",settb=1/15360,setpts='(N/" + std::to_string(kFramesPerSecond) + "+" +
              shortest_decimal(kVariableStepSeconds) + "*mod(N\\,3))/TB'";
  } else if (shape == MarkerShape::rate_from_timestamps) {
    source += ",settb=1/15360,setpts='(N/" + std::to_string(kFramesPerSecond) + "+eq(mod(N\\,3)\\,1)/240)/TB'";
  }
  return source;
}

// Beeps at `starts`, on the sound's own clock from its first sample.
std::string sound_source(const std::vector<double>& starts, double seconds) {
  std::string gate;
  for (const double start : starts) {
    if (!gate.empty()) gate += "+";
    gate += "between(t," + ffmpeg_seconds(start) + "," + ffmpeg_seconds(start + kBeepSeconds) + ")";
  }
  return "aevalsrc='0.5*sin(2*PI*1000*t)*(" + gate + ")':s=" + std::to_string(kSampleRate) +
         ":d=" + ffmpeg_seconds(seconds);
}

std::vector<std::string> h264(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Each still its grey, at its time; the encoder keeps every frame's own time.
std::string screen_source() {
  std::string level = "0";
  std::string time = "0";
  for (int n = static_cast<int>(std::size(kStillStarts)) - 1; n >= 0; --n) {
    level = "if(eq(N\\," + std::to_string(n) + ")\\," + std::to_string(kStillLevels[n]) + "\\," + level + ")";
    time = "if(eq(N\\," + std::to_string(n) + ")\\," + ffmpeg_seconds(kStillStarts[n]) + "\\," + time + ")";
  }
  return "color=c=black:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=" +
         std::to_string(kFramesPerSecond) + ",trim=end_frame=" + std::to_string(std::size(kStillStarts)) +
         ",format=gray,geq=lum='" + level + "',settb=1/15360,setpts='" + time + "/TB'";
}

// The screen recording's encode; `timing` names the stream's rate in its H.264 stream.
std::vector<std::string> screen_recording_args(bool timing) {
  const std::vector<double> beeps(std::begin(kScreenBeeps), std::end(kScreenBeeps));
  std::vector<std::string> video = {"-fps_mode", "vfr", "-enc_time_base:v", "1:15360", "-force_key_frames",
                                    std::string(kScreenKeyframeSeconds)};
  if (timing) video.insert(video.end(), {"-bsf:v", "h264_metadata=tick_rate=60"});
  return joined({{"-f", "lavfi", "-i", screen_source()}, {"-f", "lavfi", "-i", sound_source(beeps, kScreenSeconds)},
                 h264(video), {"-c:a", "aac"}});
}

FixtureRecipe recipe_for(MarkerShape shape) {
  if (shape == MarkerShape::screen_recording) return {"marker_screen_recording.mp4", screen_recording_args(true)};
  if (shape == MarkerShape::screen_recording_matroska || shape == MarkerShape::screen_recording_webm) {
    // Remuxed from an MP4 whose H.264 states no rate: FFprobe then gives Matroska's clock,
    // 1000/1, as the rate, and 1 / the average rate as every frame's length.
    const auto mp4 = cached_fixture({"marker_screen_recording_untimed.mp4", screen_recording_args(false)});
    const FixtureRecipe matroska = {"marker_screen_recording.mkv", {"-i", mp4.string(), "-c", "copy"}};
    if (shape == MarkerShape::screen_recording_matroska) return matroska;
    return {"marker_screen_recording.webm",
            {"-i", cached_fixture(matroska).string(), "-c:v", "libvpx-vp9", "-deadline", "realtime", "-fps_mode", "passthrough",
             "-enc_time_base:v", "1:1000", "-force_key_frames", std::string(kScreenKeyframeSeconds), "-c:a", "libopus"}};
  }
  const std::vector<double> starts = marker_seconds(shape);
  const std::vector<std::string> picture = {"-f", "lavfi", "-i", picture_source(shape)};
  const auto sound = [](const std::vector<double>& beeps, double seconds) {
    return std::vector<std::string>{"-f", "lavfi", "-i", sound_source(beeps, seconds)};
  };
  switch (shape) {
    case MarkerShape::audio_gap: {
      // The sound after the gap is written that much earlier, then its packets are moved
      // later by a stream copy: played by its timestamps, every beep meets its picture.
      std::vector<double> written = starts;
      for (double& start : written) {
        if (start > kGapAtSeconds) start -= kGapSeconds;
      }
      const auto base = cached_fixture(
          {"marker_gap_base.mkv", joined({picture, sound(written, kPictureSeconds - kGapSeconds), h264(),
                                          {"-c:a", "aac"}})});
      const std::string later = "setts=pts=if(gte(PTS*TB\\," + ffmpeg_seconds(kGapAtSeconds) + ")\\,PTS+" +
                                ffmpeg_seconds(kGapSeconds) + "/TB\\,PTS)";
      return {"marker_audio_gap.mkv", {"-i", base.string(), "-map", "0", "-c", "copy", "-bsf:a", later}};
    }
    case MarkerShape::variable_rate:
      // Frames keep their times in the encoder's time base; the stream's own timing says
      // 30 fps, as a phone's does.
      return {"marker_variable_rate.mp4",
              joined({picture, sound(starts, kPictureSeconds),
                      h264({"-fps_mode", "vfr", "-enc_time_base:v", "1:15360", "-bsf:v", "h264_metadata=tick_rate=60"}),
                      {"-c:a", "aac"}})};
    case MarkerShape::rate_from_timestamps:
      return {"marker_rate_from_timestamps.mp4",
              joined({picture, sound(starts, kPictureSeconds), h264({"-fps_mode", "vfr", "-enc_time_base:v", "1:15360"}),
                      {"-c:a", "aac"}})};
    case MarkerShape::audio_outlasts_picture: {
      std::vector<double> beeps = starts;
      beeps.push_back(kSoundOnlyBeepSeconds);
      return {"marker_audio_outlasts_picture.mp4",
              joined({picture, sound(beeps, kLongSoundSeconds), h264(), {"-c:a", "aac"}})};
    }
    case MarkerShape::edit_list_priming:
      return {"marker_edit_list_priming.mp4",
              joined({picture, sound(starts, kPictureSeconds), h264({"-bf", "2"}), {"-c:a", "aac", "-shortest"}})};
    case MarkerShape::late_audio: {
      std::vector<double> written = starts;
      for (double& start : written) start -= kLateAudioSeconds;
      return {"marker_late_audio.mp4",
              joined({picture, {"-itsoffset", ffmpeg_seconds(kLateAudioSeconds)},
                      sound(written, kPictureSeconds - kLateAudioSeconds), h264(), {"-c:a", "aac"}})};
    }
    case MarkerShape::screen_recording:
    case MarkerShape::screen_recording_matroska:
    case MarkerShape::screen_recording_webm: break;
  }
  throw std::logic_error("unknown marker shape");
}

std::string run_tool(std::string program, std::vector<std::string> args) {
  platform::ChildCommand command;
  command.program = std::move(program);
  command.args = std::move(args);
  const auto ran = run_blocking(command);
  if (!ran.exit.success()) throw std::runtime_error(command.program.string() + " failed: " + ran.stderr_lines.kept_text());
  return ran.stdout_bytes;
}

// FFprobe's compact answer, a parsed line per line: views into `answer`, which outlives them.
std::vector<CompactLine> compact_lines(const std::string& answer) {
  std::vector<CompactLine> out;
  for (const auto line : split_lines(answer)) {
    if (!line.empty()) out.push_back(parse_compact_line(line));
  }
  return out;
}

double number_or(const CompactLine& line, std::string_view key, double fallback) {
  const auto value = line[key];
  if (!value || value->empty() || *value == "N/A") return fallback;
  const auto parsed = parse_float_word(*value);
  return parsed.ok() ? *parsed : fallback;
}

std::string milliseconds(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%+.1f ms", seconds * 1000);
  return buffer;
}

// Where source time `t` plays in the joined output; none when no kept range holds it.
std::optional<double> output_time(const std::vector<ClipRange>& kept, double t) {
  double before = 0;
  for (const auto& range : kept) {
    if (t >= range.start_seconds && t < range.end_seconds) return before + (t - range.start_seconds);
    before += range.end_seconds - range.start_seconds;
  }
  return std::nullopt;
}

std::optional<double> nearest(const std::vector<double>& times, double t) {
  std::optional<double> best;
  for (const double time : times) {
    if (!best || std::fabs(time - t) < std::fabs(*best - t)) best = time;
  }
  return best;
}

// The grey on screen at `t`: the last frame starting at or before it.
std::optional<int> level_at(const MarkTimes& file, double t) {
  const auto after = std::upper_bound(file.frame_starts.begin(), file.frame_starts.end(), t);
  if (after == file.frame_starts.begin()) return std::nullopt;
  return file.frame_levels[static_cast<std::size_t>(after - file.frame_starts.begin()) - 1];
}

// Whether the source's picture changes within a camera frame of `t`.
bool picture_changes_near(const MarkTimes& source, double t) {
  for (std::size_t i = 1; i < source.frame_starts.size(); ++i) {
    if (std::fabs(source.frame_starts[i] - t) <= kCameraFrameSeconds &&
        std::abs(source.frame_levels[i] - source.frame_levels[i - 1]) > kLevelTolerance) {
      return true;
    }
  }
  return false;
}

}  // namespace marks

std::vector<SourceSpan> joined_spans(const std::vector<ClipRange>& kept) {
  std::vector<SourceSpan> out;
  double position = 0;
  for (const auto& range : kept) {
    out.push_back({position, range.start_seconds, range.end_seconds - range.start_seconds});
    position += range.end_seconds - range.start_seconds;
  }
  return out;
}

std::vector<std::string> measure_instants(const MarkTimes& source, const MarkTimes& output,
                                          const std::vector<SourceSpan>& spans, double output_seconds,
                                          double length_tolerance_seconds) {
  using namespace marks;
  std::vector<std::string> faults;
  constexpr double kStep = 0.02;
  constexpr double kMargin = 0.005;
  for (const auto& span : spans) {
    for (double offset = kMargin; offset < span.seconds - kMargin; offset += kStep) {
      const double at = span.output_start + offset;
      const double from = span.source_start + offset;
      if (picture_changes_near(source, from) || at >= output.picture_end_seconds) continue;
      const auto shown = level_at(output, at);
      const auto asked = level_at(source, from);
      if (!shown || !asked || std::abs(*shown - *asked) > kLevelTolerance) {
        faults.push_back("at " + ffmpeg_seconds(at) + " s the output shows grey " + std::to_string(shown.value_or(-1)) +
                         ", the source at " + ffmpeg_seconds(from) + " s grey " + std::to_string(asked.value_or(-1)));
        break;
      }
    }
  }
  // Each beep whose onset a span holds, with quiet before it there, plays at its place.
  constexpr double kOnsetSeconds = 0.005;
  for (const double beep : source.beep_onsets) {
    for (const auto& span : spans) {
      if (beep < span.source_start + kQuietBeforeOnset / static_cast<double>(kSampleRate) ||
          beep + kOnsetSeconds > span.source_start + span.seconds) {
        continue;
      }
      const double place = span.output_start + (beep - span.source_start);
      const auto sound = nearest(output.beep_onsets, place);
      if (!sound || std::fabs(*sound - place) > kOnsetSeconds) {
        faults.push_back("the beep at " + ffmpeg_seconds(beep) + " s is not at " + ffmpeg_seconds(place) +
                         " s of the output");
      }
    }
  }
  // Every sound the output plays is the source's at that place: a beep, or a span starting
  // inside one.
  for (const double onset : output.beep_onsets) {
    const auto span = std::ranges::find_if(spans, [&](const SourceSpan& s) {
      return onset >= s.output_start - kOnsetSeconds && onset < s.output_start + s.seconds;
    });
    const double from = span == spans.end() ? -1 : span->source_start + (onset - span->output_start);
    const bool explained = span != spans.end() && std::ranges::any_of(source.beep_onsets, [&](double beep) {
      return from >= beep - kOnsetSeconds && from <= beep + kBeepSeconds;
    });
    if (!explained) faults.push_back("a beep at " + ffmpeg_seconds(onset) + " s of the output, none in the source there");
  }
  const double tolerance = length_tolerance_seconds + kMargin;
  if (std::fabs(output.sound_end_seconds - output.picture_end_seconds) > tolerance) {
    faults.push_back("sound ends " + milliseconds(output.sound_end_seconds - output.picture_end_seconds) +
                     " from the picture's end");
  }
  if (std::fabs(std::max(output.picture_end_seconds, output.sound_end_seconds) - output_seconds) > tolerance) {
    faults.push_back("output lasts " + ffmpeg_seconds(std::max(output.picture_end_seconds, output.sound_end_seconds)) +
                     " s for " + ffmpeg_seconds(output_seconds) + " s kept");
  }
  return faults;
}

SyncMeasure measure_sync(const MarkTimes& source, const MarkTimes& output, const std::vector<ClipRange>& asked,
                         const std::vector<ClipRange>& kept, bool sound_outlasts_picture) {
  using namespace marks;
  SyncMeasure out;
  std::size_t kept_marks = 0;
  for (const double white : source.white_onsets) {
    // A mark counts when its whole beep was kept.
    const auto place = output_time(kept, white);
    if (!place || !output_time(kept, white + kBeepSeconds)) continue;
    ++kept_marks;
    const std::string name = "mark at " + ffmpeg_seconds(white) + " s";
    const auto picture = nearest(output.white_onsets, *place);
    if (!picture || std::fabs(*picture - *place) > kMarkToleranceSeconds) {
      out.faults.push_back(name + ": no white frame near " + ffmpeg_seconds(*place) + " s of the output");
      continue;
    }
    const auto sound = nearest(output.beep_onsets, *picture);
    if (!sound) {
      out.faults.push_back(name + ": no beep in the output");
      continue;
    }
    out.offsets_ms.push_back((*sound - *picture) * 1000);
    if (std::fabs(*sound - *picture) > kMarkToleranceSeconds) {
      out.faults.push_back(name + ": beep " + milliseconds(*sound - *picture) + " from its picture");
    }
  }
  if (output.white_onsets.size() != kept_marks) {
    out.faults.push_back(std::to_string(output.white_onsets.size()) + " white runs in the output for " +
                         std::to_string(kept_marks) + " kept marks");
  }
  const std::size_t asked_beeps = static_cast<std::size_t>(std::ranges::count_if(source.beep_onsets, [&](double beep) {
    return std::ranges::any_of(asked, [&](const ClipRange& range) {
      return beep >= range.start_seconds && beep + kBeepSeconds <= range.end_seconds;
    });
  }));
  if (output.beep_onsets.size() != asked_beeps) {
    out.faults.push_back(std::to_string(output.beep_onsets.size()) + " beeps in the output for " +
                         std::to_string(asked_beeps) + " asked for");
  }
  for (const double beep : source.beep_onsets) {
    if (beep < source.picture_end_seconds) continue;
    const auto place = output_time(kept, beep);
    if (!place) continue;
    const auto sound = nearest(output.beep_onsets, *place);
    if (!sound || std::fabs(*sound - *place) > 0.005) {
      out.faults.push_back("beep past the picture at " + ffmpeg_seconds(beep) + " s is not at " +
                           ffmpeg_seconds(*place) + " s of the output");
    }
  }
  const double sound_minus_picture = output.sound_end_seconds - output.picture_end_seconds;
  if (sound_outlasts_picture ? sound_minus_picture < -0.025 : std::fabs(sound_minus_picture) > 0.025) {
    out.faults.push_back("sound ends " + milliseconds(sound_minus_picture) + " from the picture's end");
  }
  double kept_seconds = 0;
  for (const auto& range : kept) kept_seconds += range.end_seconds - range.start_seconds;
  const double length = std::max(output.picture_end_seconds, output.sound_end_seconds);
  if (std::fabs(length - kept_seconds) > kMarkToleranceSeconds) {
    out.faults.push_back("output lasts " + ffmpeg_seconds(length) + " s for " + ffmpeg_seconds(kept_seconds) +
                         " s kept");
  }
  return out;
}

std::string marker_shape_name(MarkerShape shape) {
  switch (shape) {
    case MarkerShape::audio_gap: return "audio_gap";
    case MarkerShape::variable_rate: return "variable_rate";
    case MarkerShape::rate_from_timestamps: return "rate_from_timestamps";
    case MarkerShape::audio_outlasts_picture: return "audio_outlasts_picture";
    case MarkerShape::edit_list_priming: return "edit_list_priming";
    case MarkerShape::late_audio: return "late_audio";
    case MarkerShape::screen_recording: return "screen_recording";
    case MarkerShape::screen_recording_matroska: return "screen_recording_matroska";
    case MarkerShape::screen_recording_webm: return "screen_recording_webm";
  }
  return "unknown";
}

std::filesystem::path marker_media_fixture(MarkerShape shape) { return cached_fixture(marks::recipe_for(shape)); }

std::vector<double> marker_seconds(MarkerShape shape) {
  using namespace marks;
  if (shape == MarkerShape::screen_recording || shape == MarkerShape::screen_recording_matroska ||
      shape == MarkerShape::screen_recording_webm) {
    return {std::begin(kStillStarts), std::end(kStillStarts)};
  }
  std::vector<double> out;
  for (const int n : kMarkFrames) out.push_back(frame_start(shape, n));
  return out;
}

MarkTimes read_mark_times(const std::filesystem::path& file) {
  using namespace marks;
  const std::string probed =
      run_tool("ffprobe", {"-v", "error", "-show_entries", "format=start_time:stream=codec_type,start_time,duration",
                           "-of", "compact=p=1:nk=0", file.string()});
  double file_start = 0;
  // The first stream of each kind.
  std::map<std::string_view, CompactLine> streams;
  for (auto& line : compact_lines(probed)) {
    if (line.section == "stream") {
      streams.try_emplace(line["codec_type"].value_or(""), std::move(line));
    } else if (line.section == "format") {
      file_start = number_or(line, "start_time", 0);
    }
  }

  MarkTimes out;
  const std::string listed =
      run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=best_effort_timestamp_time,pkt_duration_time", "-of", "compact=p=0:nk=0",
                           file.string()});
  const auto frames = compact_lines(listed);
  const std::string pixels = run_tool("ffmpeg", {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(),
                                                 "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo",
                                                 "-pix_fmt", "gray", "-"});
  constexpr std::size_t kFrameBytes = kWidth * kHeight;
  if (pixels.size() != frames.size() * kFrameBytes) throw std::runtime_error("frame count differs between readers");
  bool white_before = false;
  double last_start = 0;
  double last_length = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const double start = number_or(frames[i], "best_effort_timestamp_time", NAN) - file_start;
    const auto middle = static_cast<unsigned char>(pixels[i * kFrameBytes + (kHeight / 2) * kWidth + kWidth / 2]);
    const bool white = middle > kWhiteThreshold;
    if (white && !white_before) out.white_onsets.push_back(start);
    white_before = white;
    out.frame_starts.push_back(start);
    out.frame_levels.push_back(middle);
    last_length = number_or(frames[i], "pkt_duration_time", start - last_start);
    last_start = start;
  }

  // Every sample at its own time from the file's start: gaps filled, a late start padded.
  const std::string sound =
      run_tool("ffmpeg", {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-af",
                          "aresample=min_comp=0.001:min_hard_comp=0.001:first_pts=0", "-ac", "1", "-ar",
                          std::to_string(kSampleRate), "-f", "s16le", "-c:a", "pcm_s16le", "-"});
  std::vector<std::int16_t> samples(sound.size() / 2);
  std::memcpy(samples.data(), sound.data(), samples.size() * 2);
  int quiet = kQuietBeforeOnset;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(static_cast<int>(samples[i])) >= kBeepThreshold) {
      if (quiet >= kQuietBeforeOnset) out.beep_onsets.push_back(static_cast<double>(i) / kSampleRate);
      quiet = 0;
    } else {
      ++quiet;
    }
  }

  // The container's word where it has one (an encoder's last partial audio frame decodes
  // longer than the stream lasts), else what was decoded.
  const auto& video = streams["video"];
  out.picture_end_seconds = number_or(video, "start_time", 0) - file_start + number_or(video, "duration", NAN);
  if (std::isnan(out.picture_end_seconds)) out.picture_end_seconds = last_start + last_length;
  const auto& audio = streams["audio"];
  out.sound_end_seconds = number_or(audio, "start_time", 0) - file_start + number_or(audio, "duration", NAN);
  if (std::isnan(out.sound_end_seconds)) out.sound_end_seconds = static_cast<double>(samples.size()) / kSampleRate;
  return out;
}

}  // namespace zuvo::testing
