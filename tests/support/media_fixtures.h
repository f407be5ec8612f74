// Short real media made on demand with FFmpeg's lavfi sources, cached per build tree.
#pragma once

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace zuvo::testing {

enum class Media {
  video_with_audio,  // 320x240, 25 fps, 2 s, H.264 + AAC 48 kHz stereo
  audio_only,        // 2 s AAC in .m4a
  silent_video,      // 320x240, 2 s, H.264 without audio
  odd_size_video,    // 321x241 (odd sizes), 1 s, H.264 + AAC
  rotated_video,     // video_with_audio with a 90-degree rotation tag, stream copied
};

// The cached file; generated on first use. Fails the calling test on error.
std::filesystem::path media_fixture(Media kind);

// Clips whose container lies about their length, as broken or forged files do. All start
// as a 4 s 160x120 H.264 + AAC clip with its index in front ("+faststart").
enum class LyingMedia {
  // The file ends half-way: it still declares 4 s, about 2 s remain; its one keyframe is at
  // its start, so a listing of its end (which seeks to the last keyframe) finds where it ends.
  cut_short,
  // The same with a keyframe every half second: the last one its index names lies past the
  // data, and a listing of its end finds nothing.
  cut_short_past_last_keyframe,
  forged_duration,  // the movie header declares 1e9 s for the 4 s it holds
};
std::filesystem::path lying_media_fixture(LyingMedia kind);

// Copies a fixture into `folder` under `name` and returns the new path.
std::filesystem::path copy_media_fixture(Media kind, const std::filesystem::path& folder, const std::string& name);

// A fixture file: its cached name and the FFmpeg arguments before the output path.
struct FixtureRecipe {
  std::string file_name;
  std::vector<std::string> args;
  // Piped to FFmpeg ("-i -"); none means the null device.
  std::optional<std::string> stdin_bytes = std::nullopt;
  // The file's bytes as cached, from those FFmpeg wrote: a shape FFmpeg does not write.
  std::function<std::string(std::string)> rewrite = nullptr;
};

// The cached file `recipe` makes; generated on first use. Throws when FFmpeg fails.
std::filesystem::path cached_fixture(const FixtureRecipe& recipe);

// Copies `source` into `folder` under `name` (making the folder) and returns the new path.
std::filesystem::path copy_fixture_file(const std::filesystem::path& source, const std::filesystem::path& folder,
                                        const std::string& name);

// Runs a child to completion on a private runtime; its whole standard error is kept unless
// the command chooses its lines.
platform::ChildOutput run_blocking(platform::ChildCommand command);

// What `program` writes to its standard output. Throws with its standard error when it fails.
std::string tool_output(std::string program, std::vector<std::string> args);

// Every decoded picture and sound frame of a file, one checksum each (FFmpeg's framemd5).
// Throws when FFmpeg cannot decode it.
std::string frame_checksums(const std::filesystem::path& file);
// The same for the pictures alone.
std::string picture_checksums(const std::filesystem::path& file);

// How long a file's first picture and sound streams last, as its container states them;
// NaN for a stream it lacks or states no length of.
struct StreamLengths {
  double picture = std::numeric_limits<double>::quiet_NaN();
  double sound = std::numeric_limits<double>::quiet_NaN();
};
StreamLengths stated_stream_lengths(const std::filesystem::path& file);

// A file's first sound stream decoded and mixed to one channel. Throws when FFmpeg cannot
// decode it.
std::vector<float> decoded_sound(const std::filesystem::path& file);

// Where `actual` matches `expected` best over expected's samples [from, to), moved by at
// most `max_lag` samples either way (actual[i - lag] against expected[i]): the lag, the
// largest difference of one sample there and how alike the two are (1: the same).
struct SoundAlignment {
  long lag = 0;
  double largest_difference = 0;
  double correlation = 0;
};
SoundAlignment align_sound(const std::vector<float>& expected, const std::vector<float>& actual, std::size_t from,
                           std::size_t to, long max_lag);

}  // namespace zuvo::testing
