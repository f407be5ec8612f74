/*
 * Builds short synthetic clips with known picture changes and beeps, reads those back from a media
 * file, and checks a cut against its source. recipe_for turns a shape into FFmpeg arguments for
 * cached_fixture; read_mark_times decodes a file into frame starts, greys, white onsets and beep
 * onsets; measure_sync and measure_instants compare two such readings and return the faults as
 * text. The generating and the reading side share the constants below, so a changed length, level
 * or threshold can affect both.
 */
#include "support/marker_media.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/float_word.h"
#include "base/text.h"
#include "support/gray_frames.h"
#include "support/media_fixtures.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/ffprobe_compact.h"

namespace zuvo::testing {
// Named: the support files are compiled together, and theirs use some of the same names.
namespace marks {

// read_mark_times throws for a picture of another size, so a scaled output is not measured. Both
// sides are even, as yuv420p needs.
constexpr int kWidth = 64;
constexpr int kHeight = 36;
constexpr int kFramesPerSecond = 30;
constexpr double kPictureSeconds = 7;
// Three frames at 30 fps last 0.1 s, the same as kBeepSeconds, so a flash and its beep cover the
// same time.
constexpr int kWhiteFrames = 3;
// Modulo 3 these are 2, 1, 0, 2 and 1, so with uneven timing the marks meet all three frame
// offsets. At a steady 30 fps they start at about 0.667, 2.033, 3.2, 4.367 and 5.633 s.
constexpr int kMarkFrames[] = {20, 61, 96, 131, 169};
constexpr double kBeepSeconds = 0.1;
constexpr int kSampleRate = 48000;
// A beep is a 1 kHz sine of amplitude 0.5; an onset is where one first reaches half of it.
constexpr std::int16_t kBeepThreshold = 8192;
// This is 2400 samples, or 50 ms. A 1 kHz sine crosses zero every 0.5 ms, so a beep keeps dipping
// below the threshold; asking for this much quiet stops those dips from counting as new onsets.
constexpr int kQuietBeforeOnset = kSampleRate / 20;
// Suits the black and white mark clips. The greys of the still pictures lie on both sides of it,
// so white onsets read from those are runs of lighter stills, not marks.
constexpr int kWhiteThreshold = 128;

// Falls in the silence between the marks at 2.033 s and 3.2 s, so two beeps come before the gap
// and three after it.
constexpr double kGapAtSeconds = 2.6;
constexpr double kGapSeconds = 0.085;
// The largest shift, 24 ms, is less than a 33.3 ms frame, so starts still increase: two steps of
// 45.3 ms are followed by one of 9.3 ms.
constexpr double kVariableStepSeconds = 0.012;
constexpr double kLateAudioSeconds = 0.5;
// The sound runs 1.5 s past the 7 s picture, and the beep from 7.6 to 7.7 s lies wholly in that
// part.
constexpr double kLongSoundSeconds = 8.5;
constexpr double kSoundOnlyBeepSeconds = 7.6;

// A screen recording's stills: each frame's start (on a thirtieth of a second, as a
// recorder at 30 fps writes them) and its grey.
constexpr double kScreenSeconds = 20;
// 599 / 30 is the last thirtieth of a second before kScreenSeconds, so the final still starts one
// frame short of the sound's end.
constexpr double kStillStarts[] = {0, 2.1, 5, 9.3, 359.0 / 30, 13.5, 14, 599.0 / 30};
// Neighbours differ by at least 45, well over kLevelTolerance, so a still shown in place of the
// one before or after it is noticed.
constexpr int kStillLevels[] = {30, 75, 120, 165, 210, 95, 140, 185};
// The gaps run from 1.15 to 1.4 s, far more than the quiet an onset needs, so each beep is heard
// as one. Shorter clips take those that end before their sound does.
constexpr double kScreenBeeps[] = {0.3,  1.45, 2.7,  3.85, 5.1,  6.3,  7.45, 8.7,
                                   9.85, 11.05, 12.3, 13.7, 15.1, 16.3, 17.45, 18.7};
// A browser's painted frames: when each was written, on a millisecond clock, and its grey.
constexpr double kBrowserFrameStarts[] = {0,     0.118, 0.251, 0.409, 0.577, 0.742, 0.931, 1.163, 1.406, 1.689,
                                          2.113, 2.389, 3.054, 3.761, 5.021, 6.337, 7.402, 9.307, 10.561, 11.82};
// screen_source reads one level for each start, so this table must stay as long as
// kBrowserFrameStarts, 20 entries.
constexpr int kBrowserFrameLevels[] = {30,  75,  120, 165, 210, 95, 140, 185, 30, 75,
                                       120, 165, 210, 95,  140, 185, 30, 75,  120, 165};
constexpr double kBrowserSoundSeconds = 12;
// A slide talk's stills, one a slide, and their greys.
constexpr double kSlideSeconds = 3;
// Four slides of 3 s fill kSlideTalkSeconds exactly, so another level needs a longer talk.
constexpr int kSlideLevels[] = {30, 120, 210, 75};
constexpr double kSlideTalkSeconds = 12;
constexpr double kMovingScreenSeconds = 12;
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
  // picture_source writes the same times into its setpts expression, and the two must change
  // together: beeps are placed by this function, flashes by that one. Frame 61 at the variable
  // rate starts at 61 / 30 + 0.012, about 2.045 s.
  const double start = static_cast<double>(n) / kFramesPerSecond;
  if (shape == MarkerShape::variable_rate) return start + kVariableStepSeconds * (n % 3);
  if (shape == MarkerShape::rate_from_timestamps) return start + (n % 3 == 1 ? kTimestampStepSeconds : 0);
  return start;
}

std::string picture_source(MarkerShape shape) {
  std::string white;
  for (const int n : kMarkFrames) {
    if (!white.empty()) white += "+";
    // between includes both ends, hence the minus 1: the mark at 20 lights frames 20, 21 and 22.
    white += "between(N," + std::to_string(n) + "," + std::to_string(n + kWhiteFrames - 1) + ")";
  }
  // The ranges do not overlap, so their sum is 0 or 1 and the luma is 16 or 235, black and white
  // in video range.
  std::string source = "nullsrc=s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                       ":r=" + std::to_string(kFramesPerSecond) + ":d=" + ffmpeg_seconds(kPictureSeconds) +
                       ",geq=lum='16+219*(" + white + ")':cb=128:cr=128";
  if (shape == MarkerShape::variable_rate) {
    // A time base fine enough for the uneven steps.
    source += ",settb=1/15360,setpts='(N/" + std::to_string(kFramesPerSecond) + "+" +
              shortest_decimal(kVariableStepSeconds) + "*mod(N\\,3))/TB'";
  } else if (shape == MarkerShape::rate_from_timestamps) {
    // In ticks of 1/15360 s a thirtieth of a second is 512 and 1/240 s is 64, so these starts are
    // exact. The frame steps come to 37.5, 29.2 and 33.3 ms in turn.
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
  // The gate is 1 during a beep and 0 elsewhere. Overlapping beeps would add up and double the
  // amplitude, and an empty list would leave empty brackets, so callers pass at least one start
  // and keep them apart.
  return "aevalsrc='0.5*sin(2*PI*1000*t)*(" + gate + ")':s=" + std::to_string(kSampleRate) +
         ":d=" + ffmpeg_seconds(seconds);
}

// The ultrafast preset encodes without B-frames; shapes that need them pass "-bf 2" in `extra`.
std::vector<std::string> h264(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Order matters to FFmpeg, which applies options to the next file named: inputs go first and
// encoder options after them.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Each frame its grey, at its time; the encoder keeps every frame's own time.
std::string screen_source(std::span<const double> starts, std::span<const int> levels) {
  std::string level = "0";
  std::string time = "0";
  // Built from the last frame inwards, so the finished text tests frame 0 first. Starts 0 and 2.1
  // with levels 30 and 75 give the level if(eq(N,0),30,if(eq(N,1),75,0)).
  for (int n = static_cast<int>(starts.size()) - 1; n >= 0; --n) {
    level = "if(eq(N\\," + std::to_string(n) + ")\\," + std::to_string(levels[n]) + "\\," + level + ")";
    time = "if(eq(N\\," + std::to_string(n) + ")\\," + ffmpeg_seconds(starts[n]) + "\\," + time + ")";
  }
  // The color source has no end of its own, so trim stops it after one frame per start. setpts
  // then replaces the 30 fps times, dividing seconds by the time base to get ticks.
  return "color=c=black:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":r=" +
         std::to_string(kFramesPerSecond) + ",trim=end_frame=" + std::to_string(starts.size()) +
         ",format=gray,geq=lum='" + level + "',settb=1/15360,setpts='" + time + "/TB'";
}

// An EBML element's ID or size: its length from its first byte's leading zeros, then its
// value without the length marker (IDs keep it). None past the end.
std::optional<std::pair<std::uint64_t, std::size_t>> ebml_number(std::string_view bytes, std::size_t at,
                                                                   bool keep_marker) {
  if (at >= bytes.size()) return std::nullopt;
  // The highest set bit marks the length. The size bytes 0x40 0x05 have one leading zero, so they
  // make a 2-byte number; with the marker masked off its value is 5.
  const auto first = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 1;
  while (length <= 8 && !(first & (0x80u >> (length - 1)))) ++length;
  // A zero first byte has no marker and leaves `length` at 9, so it is refused, as is a number cut
  // off by the end of the bytes.
  if (length > 8 || at + length > bytes.size()) return std::nullopt;
  std::uint64_t value = keep_marker ? first : first & ((0x80u >> (length - 1)) - 1);
  for (std::size_t k = 1; k < length; ++k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return std::pair{value, length};
}

// Turns the `length` bytes at `at` into an EBML Void element.
void make_void(std::string& bytes, std::size_t at, std::size_t length) {
  // `length` must be at least 2, for the ID and one size byte. The elements voided here have IDs
  // of 3 or 4 bytes plus a size, so they are long enough.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length), 0);
  bytes[at] = static_cast<char>(0xEC);
  // A one-byte size counts what follows the ID and itself: 10 bytes in all give 8, written 0x88.
  // 0x7F is left out because a size with all bits set means unknown.
  if (length - 2 < 0x7F) {
    bytes[at + 1] = static_cast<char>(0x80 | (length - 2));
    return;
  }
  // 0x01 announces an 8-byte size, whose other seven bytes go high byte first. One ID byte and
  // eight size bytes make the 9 taken off, so 129 bytes give 120. Shorter elements were handled
  // above, so this cannot go below zero.
  bytes[at + 1] = 0x01;
  for (std::size_t k = 0; k < 7; ++k) bytes[at + 2 + k] = static_cast<char>(((length - 9) >> (8 * (6 - k))) & 0xFF);
}

// The elements of [from, to): those FFmpeg's writer adds and a browser's does not become
// Void, the segment and its track entries are walked into.
void void_browser_absent(std::string& bytes, std::size_t from, std::size_t to) {
  constexpr std::uint64_t kSegment = 0x18538067, kTracks = 0x1654AE6B, kTrackEntry = 0xAE;
  constexpr std::uint64_t kCues = 0x1C53BB6B, kTags = 0x1254C367, kDefaultDuration = 0x23E383;
  std::size_t at = from;
  while (at < to) {
    const auto id = ebml_number(bytes, at, true);
    if (!id) throw std::runtime_error("unreadable EBML element ID");
    const auto size = ebml_number(bytes, at + id->second, false);
    if (!size) throw std::runtime_error("unreadable EBML element size");
    const std::size_t body = at + id->second + size->second;
    // All value bits set means the size is unknown, as 127 does in a single byte. Such an element
    // is taken to run to its parent's end.
    const bool unknown = size->first == (std::uint64_t{1} << (7 * size->second)) - 1;
    const std::size_t end = unknown ? to : body + size->first;
    // Checked before anything is overwritten or walked into, so a size that is too large cannot
    // lead past the parent's bytes.
    if (end > to) throw std::runtime_error("EBML element past its parent");
    // Overwriting in place keeps the total length, so the parents' sizes and the positions of
    // later elements still hold. Elements that match neither branch, such as the clusters with the
    // frames, are stepped over whole.
    if (id->first == kCues || id->first == kTags || id->first == kDefaultDuration) {
      make_void(bytes, at, end - at);
    } else if (id->first == kSegment || id->first == kTracks || id->first == kTrackEntry) {
      void_browser_absent(bytes, body, end);
    }
    at = end;
  }
}

// A WebM as a browser's recorder writes it: frames without durations (no DefaultDuration),
// no index (Cues) and no per-stream DURATION tags (Tags). FFmpeg's writer adds all three
// to a file it can seek in; each becomes a Void element of the same size.
std::string as_a_browser_writes(std::string bytes) {
  void_browser_absent(bytes, 0, bytes.size());
  return bytes;
}

// The screen recording's encode; `timing` names the stream's rate in its H.264 stream.
std::vector<std::string> screen_recording_args(bool timing) {
  const std::vector<double> beeps(std::begin(kScreenBeeps), std::end(kScreenBeeps));
  // A variable rate in the source's own time base keeps each still's start. A constant rate would
  // fill the long pauses with repeated frames.
  std::vector<std::string> video = {"-fps_mode", "vfr", "-enc_time_base:v", "1:15360", "-force_key_frames",
                                    std::string(kScreenKeyframeSeconds)};
  // H.264 counts two ticks a frame, so a tick rate of 60 states 30 fps.
  if (timing) video.insert(video.end(), {"-bsf:v", "h264_metadata=tick_rate=60"});
  return joined({{"-f", "lavfi", "-i", screen_source(kStillStarts, kStillLevels)},
                 {"-f", "lavfi", "-i", sound_source(beeps, kScreenSeconds)}, h264(video), {"-c:a", "aac"}});
}

// Straight from the painted frames, each at its millisecond: no rate fits their times.
FixtureRecipe browser_recording_recipe() {
  std::vector<double> beeps;
  for (const double beep : kScreenBeeps) {
    // Of the 16 beeps the first ten end within these 12 s, the last of them starting at 11.05 s.
    if (beep + kBeepSeconds < kBrowserSoundSeconds) beeps.push_back(beep);
  }
  // Checksums are turned off with "-write_crc32 0", because as_a_browser_writes alters bytes they
  // would cover.
  return {"marker_screen_recording_browser.webm",
          joined({{"-f", "lavfi", "-i", screen_source(kBrowserFrameStarts, kBrowserFrameLevels)},
                  {"-f", "lavfi", "-i", sound_source(beeps, kBrowserSoundSeconds)},
                  {"-c:v", "libvpx", "-deadline", "realtime", "-fps_mode", "vfr", "-enc_time_base:v", "1:1000", "-c:a",
                   "libopus", "-write_crc32", "0"}}),
          std::nullopt, as_a_browser_writes};
}

// Where the moving screen recording's frames start and their greys: steady 30 fps stretches
// between long pictures.
std::pair<std::vector<double>, std::vector<int>> moving_screen_frames(bool last_frame_before_end) {
  std::vector<double> starts;
  std::vector<int> levels;
  const auto moving = [&](double from, int frames) {
    for (int n = 0; n < frames; ++n) {
      starts.push_back(from + static_cast<double>(n) / kFramesPerSecond);
      // The greys alternate between 40 and 50, a step under kLevelTolerance. Within a moving
      // stretch picture_changes_near therefore sees no change, and the comparison goes on through
      // it.
      levels.push_back(40 + 10 * (n % 2));
    }
  };
  // Motion runs from 0 to 1 s, 4 to 4.5 s and 8 to 8.2 s: 30, 15 and 6 frames. Each stretch stops
  // just where the next long picture starts.
  moving(0, 30);
  starts.push_back(1);
  levels.push_back(120);
  moving(4, 15);
  starts.push_back(4.5);
  levels.push_back(200);
  moving(8, 6);
  starts.push_back(8.2);
  levels.push_back(160);
  // Repeats the last grey at 11.967 s, one frame before the sound ends. Without it the last start
  // in the file is 8.2 s.
  if (last_frame_before_end) {
    starts.push_back(kMovingScreenSeconds - 1.0 / kFramesPerSecond);
    levels.push_back(160);
  }
  return {starts, levels};
}

std::vector<double> moving_screen_beeps() {
  std::vector<double> beeps;
  for (const double beep : kScreenBeeps) {
    if (beep + kBeepSeconds < kMovingScreenSeconds) beeps.push_back(beep);
  }
  return beeps;
}

FixtureRecipe moving_screen_recipe(MarkerShape shape) {
  const bool browser = shape == MarkerShape::screen_recording_moving_browser_webm;
  const bool matroska = shape == MarkerShape::screen_recording_moving_matroska;
  // The MP4 alone gets the extra last frame. marker_seconds makes the same choice, so the starts
  // it reports match the file; change both together.
  const auto [starts, levels] = moving_screen_frames(!browser && !matroska);
  const std::vector<std::string> inputs = {
      "-f", "lavfi", "-i", screen_source(starts, levels), "-f", "lavfi", "-i",
      sound_source(moving_screen_beeps(), kMovingScreenSeconds)};
  if (browser) {
    return {"marker_screen_recording_moving_browser.webm",
            joined({inputs,
                    {"-c:v", "libvpx", "-deadline", "realtime", "-fps_mode", "vfr", "-enc_time_base:v", "1:1000",
                     "-c:a", "libopus", "-write_crc32", "0"}}),
            std::nullopt, as_a_browser_writes};
  }
  if (matroska) {
    return {"marker_screen_recording_moving.mkv",
            joined({inputs, h264({"-fps_mode", "vfr", "-enc_time_base:v", "1:1000"}), {"-c:a", "aac"}})};
  }
  // A thirtieth of a second is exactly 20 ticks of 1/600 s, so the MP4 keeps the starts as they
  // are. The millisecond clock of the other two rounds it to 33 ms.
  return {"marker_screen_recording_moving.mp4",
          joined({inputs,
                  h264({"-fps_mode", "vfr", "-enc_time_base:v", "1:600", "-video_track_timescale", "600"}),
                  {"-c:a", "aac"}})};
}

// One picture a slide, the stream's rate stating that (1/3), as a slide export writes it.
FixtureRecipe slide_talk_recipe(MarkerShape shape) {
  // Nested from the last slide inwards as in screen_source, but without times: at a rate of 1/3
  // frame n starts at 3n seconds by itself.
  std::string level = "0";
  for (int n = static_cast<int>(std::size(kSlideLevels)) - 1; n >= 0; --n) {
    level = "if(eq(N\\," + std::to_string(n) + ")\\," + std::to_string(kSlideLevels[n]) + "\\," + level + ")";
  }
  const std::string picture = "color=c=black:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                              ":r=1/" + shortest_decimal(kSlideSeconds) + ":d=" + shortest_decimal(kSlideTalkSeconds) +
                              ",format=gray,geq=lum='" + level + "'";
  std::vector<double> beeps;
  for (const double beep : kScreenBeeps) {
    if (beep + kBeepSeconds < kSlideTalkSeconds) beeps.push_back(beep);
  }
  const std::vector<std::string> inputs = {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
                                           sound_source(beeps, kSlideTalkSeconds)};
  if (shape == MarkerShape::slide_talk_avi) {
    return {"marker_slide_talk.avi",
            joined({inputs, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le"}})};
  }
  return {"marker_slide_talk_b_frames.mp4", joined({inputs, h264({"-bf", "2"}), {"-c:a", "aac"}})};
}

FixtureRecipe recipe_for(MarkerShape shape) {
  if (shape == MarkerShape::slide_talk || shape == MarkerShape::slide_talk_avi) return slide_talk_recipe(shape);
  if (shape == MarkerShape::screen_recording_moving || shape == MarkerShape::screen_recording_moving_browser_webm ||
      shape == MarkerShape::screen_recording_moving_matroska) {
    return moving_screen_recipe(shape);
  }
  if (shape == MarkerShape::screen_recording) return {"marker_screen_recording.mp4", screen_recording_args(true)};
  if (shape == MarkerShape::screen_recording_browser_webm) return browser_recording_recipe();
  if (shape == MarkerShape::screen_recording_matroska || shape == MarkerShape::screen_recording_webm) {
    // Remuxed from an MP4 whose H.264 states no rate: FFprobe then gives Matroska's clock,
    // 1000/1, as the rate, and 1 / the average rate as every frame's length.
    const auto mp4 = cached_fixture({"marker_screen_recording_untimed.mp4", screen_recording_args(false)});
    const FixtureRecipe matroska = {"marker_screen_recording.mkv", {"-i", mp4.string(), "-c", "copy"}};
    // The WebM is encoded from the Matroska file, which is itself copied from the MP4, so asking
    // for it obtains both of those first.
    if (shape == MarkerShape::screen_recording_matroska) return matroska;
    return {"marker_screen_recording.webm",
            {"-i", cached_fixture(matroska).string(), "-c:v", "libvpx-vp9", "-deadline", "realtime", "-fps_mode", "passthrough",
             "-enc_time_base:v", "1:1000", "-force_key_frames", std::string(kScreenKeyframeSeconds), "-c:a", "libopus"}};
  }
  // Beeps go where the white frames start, so before any cut the sound and the picture of a mark
  // coincide.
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
      // The beep for the mark at 3.2 s, for example, is written at 3.115 s.
      for (double& start : written) {
        if (start > kGapAtSeconds) start -= kGapSeconds;
      }
      const auto base = cached_fixture(
          {"marker_gap_base.mkv", joined({picture, sound(written, kPictureSeconds - kGapSeconds), h264(),
                                          {"-c:a", "aac"}})});
      // PTS*TB is a packet's time in seconds, and seconds divided by TB are ticks. Packets from
      // 2.6 s on move by 85 ms. It is silent there, so a packet boundary slightly off 2.6 s splits
      // no beep.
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
      // The B-frames' reordering delay and the AAC encoder's priming samples are what the MP4
      // writer makes up for with edit lists.
      return {"marker_edit_list_priming.mp4",
              joined({picture, sound(starts, kPictureSeconds), h264({"-bf", "2"}), {"-c:a", "aac", "-shortest"}})};
    case MarkerShape::late_audio: {
      std::vector<double> written = starts;
      // The first mark, at 0.667 s, is written at 0.167 s, so no start falls below zero.
      // -itsoffset then delays this input by the same half second.
      for (double& start : written) start -= kLateAudioSeconds;
      return {"marker_late_audio.mp4",
              joined({picture, {"-itsoffset", ffmpeg_seconds(kLateAudioSeconds)},
                      sound(written, kPictureSeconds - kLateAudioSeconds), h264(), {"-c:a", "aac"}})};
    }
    // These returned above. With no default label, the compiler can still warn about a shape that
    // has no case.
    case MarkerShape::screen_recording:
    case MarkerShape::screen_recording_matroska:
    case MarkerShape::screen_recording_webm:
    case MarkerShape::screen_recording_browser_webm:
    case MarkerShape::slide_talk:
    case MarkerShape::slide_talk_avi:
    case MarkerShape::screen_recording_moving:
    case MarkerShape::screen_recording_moving_browser_webm:
    case MarkerShape::screen_recording_moving_matroska: break;
  }
  throw std::logic_error("unknown marker shape");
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
  // FFprobe writes N/A for what it does not know. That, a missing key, an empty value and an
  // unreadable number all give the fallback; read_mark_times passes NAN to tell an absent duration
  // from a real one.
  const auto value = line[key];
  if (!value || value->empty() || *value == "N/A") return fallback;
  const auto parsed = parse_float_word(*value);
  return parsed.ok() ? *parsed : fallback;
}

std::string milliseconds(double seconds) {
  char buffer[32];
  // The sign tells late from early: 0.0123 becomes "+12.3 ms".
  std::snprintf(buffer, sizeof buffer, "%+.1f ms", seconds * 1000);
  return buffer;
}

// Where source time `t` plays in the joined output; none when no kept range holds it.
std::optional<double> output_time(const std::vector<ClipRange>& kept, double t) {
  // `before` adds up the kept time already passed. With 1 to 3 s and 5 to 6 s kept, 5.5 plays at
  // 2.5, while 3 plays nowhere because a range's end is exclusive.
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
  // The binary search needs the starts in ascending order, and the levels must run parallel to
  // them. Before the first frame there is nothing on screen.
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

std::vector<SourceSpan> joined_spans(const std::vector<ClipRange>& kept, double speed) {
  std::vector<SourceSpan> out;
  double position = 0;
  // `seconds` stays in source time while positions are in output time. Ranges of 2 s and 1 s at
  // speed 2 start at 0 and 1 s of the output.
  for (const auto& range : kept) {
    out.push_back({position, range.start_seconds, range.end_seconds - range.start_seconds, speed});
    position += (range.end_seconds - range.start_seconds) / speed;
  }
  return out;
}

TransitionSpans transition_spans(const MarkTimes& source, ClipRange first, ClipRange second, double overlap_seconds,
                                 double frames_per_second, double nominal_frame_seconds) {
  // The span starts at the first frame at or after the asked time, with a microsecond of slack for
  // rounding. If that frame is more than one nominal frame away, as in a long still, the asked
  // time stands.
  const auto first_kept_frame = [&](double asked) {
    const auto next = std::ranges::find_if(source.frame_starts, [&](double start) { return start >= asked - 1e-6; });
    return next != source.frame_starts.end() && *next - asked <= nominal_frame_seconds ? *next : asked;
  };
  // Lengths are rounded to whole output pictures: 1.01 s at 30 fps is 30.3 pictures, so 30, or 1
  // s.
  const auto in_pictures = [&](const ClipRange& range) {
    return std::round((range.end_seconds - range.start_seconds) * frames_per_second) / frames_per_second;
  };
  const double first_seconds = in_pictures(first);
  const double second_seconds = in_pictures(second);
  // The time when both ranges play at once belongs to neither span. For 3 s and 2 s overlapping by
  // 0.5 s, the first span covers 0 to 2.5 s, the second starts at 3 s from half a second into its
  // range, and the output lasts 4.5 s.
  return {{{0, first_kept_frame(first.start_seconds), first_seconds - overlap_seconds},
           {first_seconds, first_kept_frame(second.start_seconds) + overlap_seconds, second_seconds - overlap_seconds}},
          first_seconds + second_seconds - overlap_seconds};
}

std::vector<std::string> measure_instants(const MarkTimes& source, const MarkTimes& output,
                                          const std::vector<SourceSpan>& spans, double output_seconds,
                                          double length_tolerance_seconds) {
  using namespace marks;
  std::vector<std::string> faults;
  // Shorter than a 33.3 ms frame, so one wrong picture at 30 fps does not slip between two
  // samples. The margin keeps samples off a span's edges, where rounding could pick the
  // neighbouring picture.
  constexpr double kStep = 0.02;
  constexpr double kMargin = 0.005;
  for (const auto& span : spans) {
    if (!span.picture) continue;
    const double output_seconds_of_span = span.seconds / span.speed;
    for (double offset = kMargin; offset < output_seconds_of_span - kMargin; offset += kStep) {
      const double at = span.output_start + offset;
      // An offset in the output covers `speed` times as much source: at speed 2, 0.5 s into the
      // span shows what the source has 1 s in.
      const double from = span.source_start + offset * span.speed;
      // Near a change of picture either grey may be right, so those instants are skipped. Instants
      // past the output's last picture are left to the length checks below.
      if (picture_changes_near(source, from) || at >= output.picture_end_seconds) continue;
      const auto shown = level_at(output, at);
      const auto asked = level_at(source, from);
      if (!shown || !asked || std::abs(*shown - *asked) > kLevelTolerance) {
        faults.push_back("at " + ffmpeg_seconds(at) + " s the output shows grey " + std::to_string(shown.value_or(-1)) +
                         ", the source at " + ffmpeg_seconds(from) + " s grey " + std::to_string(asked.value_or(-1)));
        // One fault is enough for a span; a wrong stretch would otherwise be reported again every
        // 20 ms.
        break;
      }
    }
  }
  // Each beep whose onset a span holds, with quiet before it there, plays at its place: within
  // 5 ms, and as much more in proportion where a tempo filter has overlapped the sound.
  constexpr double kOnsetSeconds = 0.005;
  const auto onset_tolerance = [&](const SourceSpan& span) { return kOnsetSeconds * std::max(1.0, span.speed); };
  for (const double beep : source.beep_onsets) {
    for (const auto& span : spans) {
      // The quiet needed is 50 ms. A beep closer to the span's start could follow sound from the
      // span before it too soon to be read as an onset.
      if (!span.sound || beep < span.source_start + kQuietBeforeOnset / static_cast<double>(kSampleRate) ||
          beep + kOnsetSeconds > span.source_start + span.seconds) {
        continue;
      }
      const double place = span.output_start + (beep - span.source_start) / span.speed;
      const auto sound = nearest(output.beep_onsets, place);
      if (!sound || std::fabs(*sound - place) > onset_tolerance(span)) {
        faults.push_back("the beep at " + ffmpeg_seconds(beep) + " s is not at " + ffmpeg_seconds(place) +
                         " s of the output");
      }
    }
  }
  // Every sound the output plays is the source's at that place: a beep, or a span starting
  // inside one. Spans that promise no sound leave it unchecked.
  const bool sound_promised = std::ranges::any_of(spans, [](const SourceSpan& span) { return span.sound; });
  for (const double onset : sound_promised ? output.beep_onsets : std::vector<double>{}) {
    const auto span = std::ranges::find_if(spans, [&](const SourceSpan& s) {
      return s.sound && onset >= s.output_start - kOnsetSeconds && onset < s.output_start + s.seconds / s.speed;
    });
    // Maps the onset back to source time, the reverse of the placing above. With no span found, -1
    // is only a filler, since `explained` tests the span first.
    const double from = span == spans.end() ? -1 : span->source_start + (onset - span->output_start) * span->speed;
    const bool explained = span != spans.end() && std::ranges::any_of(source.beep_onsets, [&](double beep) {
      // A span may open in the middle of a beep, so the whole length of a beep explains an onset.
      // At speed 1 a beep at 5.1 s accounts for source times from 5.095 to 5.2 s.
      return from >= beep - onset_tolerance(*span) * span->speed && from <= beep + kBeepSeconds;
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
    // Both the start and the end of the beep must map into the output, so a mark cut through is
    // neither compared nor counted here.
    if (!place || !output_time(kept, white + kBeepSeconds)) continue;
    ++kept_marks;
    const std::string name = "mark at " + ffmpeg_seconds(white) + " s";
    const auto picture = nearest(output.white_onsets, *place);
    if (!picture || std::fabs(*picture - *place) > kMarkToleranceSeconds) {
      out.faults.push_back(name + ": no white frame near " + ffmpeg_seconds(*place) + " s of the output");
      continue;
    }
    // Looks for the beep nearest the picture that was found, not nearest its expected place, so
    // the offset measures sync alone. A positive offset means the sound is late.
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
  // nearest would let one white run answer for two marks and would overlook an extra one, so the
  // numbers are compared too.
  if (output.white_onsets.size() != kept_marks) {
    out.faults.push_back(std::to_string(output.white_onsets.size()) + " white runs in the output for " +
                         std::to_string(kept_marks) + " kept marks");
  }
  // Counted by the asked ranges, not the kept ones, so a beep that plays only because a kept range
  // reaches further shows up as one too many.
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
    // Beeps before the picture's end are covered by the marks above. Later ones have no white
    // frame to pair with, so they are held to their expected place, within 5 ms.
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
  // Sound that may outlast the picture can be longer by any amount but at most 25 ms shorter;
  // otherwise 25 ms is the limit either way.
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
    case MarkerShape::screen_recording_browser_webm: return "screen_recording_browser_webm";
    case MarkerShape::slide_talk: return "slide_talk";
    case MarkerShape::slide_talk_avi: return "slide_talk_avi";
    case MarkerShape::screen_recording_moving: return "screen_recording_moving";
    case MarkerShape::screen_recording_moving_browser_webm: return "screen_recording_moving_browser_webm";
    case MarkerShape::screen_recording_moving_matroska: return "screen_recording_moving_matroska";
  }
  return "unknown";
}

std::filesystem::path marker_media_fixture(MarkerShape shape) { return cached_fixture(marks::recipe_for(shape)); }

std::vector<double> marker_seconds(MarkerShape shape) {
  using namespace marks;
  // For the shapes made of stills these are the starts of the pictures; their beeps follow
  // kScreenBeeps and are not tied to them.
  if (shape == MarkerShape::screen_recording || shape == MarkerShape::screen_recording_matroska ||
      shape == MarkerShape::screen_recording_webm) {
    return {std::begin(kStillStarts), std::end(kStillStarts)};
  }
  if (shape == MarkerShape::screen_recording_browser_webm) {
    return {std::begin(kBrowserFrameStarts), std::end(kBrowserFrameStarts)};
  }
  if (shape == MarkerShape::screen_recording_moving || shape == MarkerShape::screen_recording_moving_browser_webm ||
      shape == MarkerShape::screen_recording_moving_matroska) {
    return moving_screen_frames(shape == MarkerShape::screen_recording_moving).first;
  }
  if (shape == MarkerShape::slide_talk || shape == MarkerShape::slide_talk_avi) {
    std::vector<double> out;
    for (std::size_t n = 0; n < std::size(kSlideLevels); ++n) out.push_back(static_cast<double>(n) * kSlideSeconds);
    return out;
  }
  std::vector<double> out;
  for (const int n : kMarkFrames) out.push_back(frame_start(shape, n));
  return out;
}

MarkTimes read_mark_times(const std::filesystem::path& file) {
  using namespace marks;
  const std::string probed =
      tool_output("ffprobe", {"-v", "error", "-show_entries", "format=start_time:stream=codec_type,start_time,duration",
                           "-of", "compact=p=1:nk=0", file.string()});
  double file_start = 0;
  // The first stream of each kind.
  std::map<std::string_view, CompactLine> streams;
  for (auto& line : compact_lines(probed)) {
    if (line.section == "stream") {
      // try_emplace leaves a key that is already there alone, so later streams of the same kind
      // are ignored. Keys and values are views into `probed`, which has to live as long as the
      // map.
      streams.try_emplace(line["codec_type"].value_or(""), std::move(line));
    } else if (line.section == "format") {
      file_start = number_or(line, "start_time", 0);
    }
  }

  MarkTimes out;
  const GrayFrames pictures = read_gray_frames(file);
  if (pictures.width != kWidth || pictures.height != kHeight) throw std::runtime_error("not a marker clip's size");
  bool white_before = false;
  double last_start = 0;
  double last_length = 0;
  for (const auto& frame : pictures.frames) {
    const double start = frame.start_seconds;
    // The generated pictures are one even grey, so the centre pixel stands for the whole frame.
    const auto middle = pictures.pixel(frame, kWidth / 2, kHeight / 2);
    const bool white = middle > kWhiteThreshold;
    // A run of white frames gives one onset, its first frame: 20, 21 and 22 give 0.667 s at a
    // steady 30 fps.
    if (white && !white_before) out.white_onsets.push_back(start);
    white_before = white;
    out.frame_starts.push_back(start);
    out.frame_levels.push_back(middle);
    // A frame that states no length takes the step from the frame before it. This matters only if
    // the container gives no duration for the picture.
    last_length = frame.duration_seconds.value_or(start - last_start);
    last_start = start;
  }

  // Every sample at its own time from the file's start: gaps filled, a late start padded.
  const std::string sound =
      tool_output("ffmpeg", {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:a:0", "-af",
                          "aresample=min_comp=0.001:min_hard_comp=0.001:first_pts=0", "-ac", "1", "-ar",
                          std::to_string(kSampleRate), "-f", "s16le", "-c:a", "pcm_s16le", "-"});
  // Two bytes make a sample, and memcpy takes them unchanged, so this relies on a little-endian
  // machine, as s16le is.
  std::vector<std::int16_t> samples(sound.size() / 2);
  std::memcpy(samples.data(), sound.data(), samples.size() * 2);
  // Starts as if enough quiet had gone before, so a beep at the very first sample counts as an
  // onset.
  int quiet = kQuietBeforeOnset;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(static_cast<int>(samples[i])) >= kBeepThreshold) {
      // A sine reaches half its peak after a twelfth of its period, here about 0.08 ms, so an
      // onset lies very close to where the beep begins.
      if (quiet >= kQuietBeforeOnset) out.beep_onsets.push_back(static_cast<double>(i) / kSampleRate);
      quiet = 0;
    } else {
      ++quiet;
    }
  }

  // The container's word where it has one (an encoder's last partial audio frame decodes
  // longer than the stream lasts), else what was decoded.
  const auto& video = streams["video"];
  // An absent duration is NAN and carries through the sum, which the next line tests to fall back
  // on the last frame's end.
  out.picture_end_seconds = number_or(video, "start_time", 0) - file_start + number_or(video, "duration", NAN);
  if (std::isnan(out.picture_end_seconds)) out.picture_end_seconds = last_start + last_length;
  const auto& audio = streams["audio"];
  // Ends count from the file's start, not the stream's: sound that starts at 0.5 s and lasts 6.5 s
  // ends at 7 s.
  out.sound_end_seconds = number_or(audio, "start_time", 0) - file_start + number_or(audio, "duration", NAN);
  if (std::isnan(out.sound_end_seconds)) out.sound_end_seconds = static_cast<double>(samples.size()) / kSampleRate;
  return out;
}

}  // namespace zuvo::testing
