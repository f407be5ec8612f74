/*
 * Makes short test clips with FFmpeg, keeps them in one folder shared by the test processes, and
 * decodes files back into checksums or samples for tests to compare. A recipe names a file and its
 * FFmpeg arguments; the first request for it runs the child process, and later requests find the
 * finished file by name. The clips with false headers or missing halves are made by editing the
 * bytes of a cached clip into a second file. One process-wide mutex guards generation and is not
 * recursive, so a clip built from another must obtain that other one before taking it.
 */
#include "support/media_fixtures.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <iterator>
#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "platform/file_lock.h"

namespace zuvo::testing {
namespace {

const std::vector<std::string> kVideoAudio = {
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
    "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};

FixtureRecipe recipe_for(Media kind) {
  switch (kind) {
    case Media::video_with_audio: return {"video_with_audio.mp4", kVideoAudio};
    case Media::audio_only:
      return {"audio_only.m4a",
              {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=2", "-c:a", "aac"}};
    case Media::silent_video:
      return {"silent_video.mp4",
              {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset",
               "ultrafast", "-pix_fmt", "yuv420p"}};
    // H.264 in 4:2:0 needs even width and height, so the 321x241 picture is kept odd by encoding
    // it as yuv444p.
    case Media::odd_size_video:
      return {"odd_size_video.mp4",
              {"-f", "lavfi", "-i", "testsrc2=size=321x241:rate=25:duration=1", "-f", "lavfi", "-i",
               "sine=frequency=550:sample_rate=44100:duration=1", "-c:v", "libx264", "-preset", "ultrafast",
               "-pix_fmt", "yuv444p", "-c:a", "aac", "-shortest"}};
    // The packets are copied, not encoded again, so this clip holds the same picture and sound
    // data as the first one and differs in its metadata. The nested request goes one level deep,
    // since that clip's recipe needs no file.
    case Media::rotated_video:
      return {"rotated_video.mp4",
              {"-i", media_fixture(Media::video_with_audio).string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"}};
  }
  throw std::logic_error("unknown media fixture");
}

std::mutex generation_mutex;

// faststart moves the MP4 index ahead of the media data, so a cut from the end of the file takes
// frames and leaves the index.
const std::vector<std::string> kFourSecondsIndexedFirst = {
    "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
    "sine=frequency=440:sample_rate=48000:duration=4", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
    "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart", "-use_editlist", "0"};
// Copies the list above during static initialization, so it must stay below it in this file.
const FixtureRecipe kIndexedFirst = {"four_seconds_indexed_first.mp4", kFourSecondsIndexedFirst};
// Keyframes come at most 12 frames apart, 0.48 s at 25 fps, so the 100 frames hold several. The
// added option still lands before the output path, which cached_fixture appends last, and so
// applies to the output.
FixtureRecipe indexed_first_keyframed() {
  std::vector<std::string> args = kFourSecondsIndexedFirst;
  args.insert(args.end(), {"-g", "12"});
  return {"four_seconds_indexed_first_keyframed.mp4", std::move(args)};
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Overwrites four bytes in place, highest first: 1000000000 is 0x3B9ACA00 and is stored as 3B 9A
// CA 00. The caller must make sure that at + 3 lies inside the string.
void write_big_endian_32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

// The clip's bytes as the lie makes them.
std::string lying_bytes(LyingMedia kind, std::string bytes) {
  // Both shortened kinds lose the second half of their bytes here; they differ only in the source
  // clip that lying_media_fixture picks.
  if (kind != LyingMedia::forged_duration) {
    bytes.resize(bytes.size() / 2);
    return bytes;
  }
  // mvhd, version 0: size, type, version and flags, two times, then time scale and duration.
  const auto header = bytes.find("mvhd");
  // The offsets count from the type's first letter: 4 for the type, 4 for version and flags and 4
  // for each time put the time scale at 16 and the duration at 20. Version 1 has 64-bit times,
  // which would shift both fields, so it is refused.
  if (header == std::string::npos || bytes[header + 4] != 0) throw std::runtime_error("unexpected movie header");
  write_big_endian_32(bytes, header + 16, 1);           // one unit a second
  write_big_endian_32(bytes, header + 20, 1000000000);  // 1e9 s
  return bytes;
}

}  // namespace

// Throws only when run_child itself returns an error. The child's exit status is left to the
// caller, which must check exit.success() before using the output.
platform::ChildOutput run_blocking(platform::ChildCommand command) {
  // The tests' children are short, and their whole standard error is read.
  if (!command.keep_stderr_line) command.keep_stderr_line = platform::every_line;
  Runtime runtime(1);
  auto result = runtime.block_on(platform::run_child(std::move(command)));
  if (!result.ok()) throw std::runtime_error("cannot run child: " + result.error().single_line());
  return std::move(result).value();
}

// The file name is the whole cache key: after a change to a recipe's arguments, the old file is
// still returned until it is deleted or the recipe gets a new name.
std::filesystem::path cached_fixture(const FixtureRecipe& recipe) {
  const std::filesystem::path folder = ZUVO_TEST_MEDIA_DIR;
  const auto target = folder / recipe.file_name;
  std::lock_guard lock(generation_mutex);
  if (std::filesystem::exists(target)) return target;
  std::filesystem::create_directories(folder);
  // Test processes started together wait for the first one's FFmpeg run instead of all making
  // the same file; the lock goes with the descriptor, also when the run throws.
  auto lock_file = platform::open_lock_file(folder / (recipe.file_name + ".lock"));
  if (!lock_file.ok()) {
    throw std::runtime_error("cannot lock " + target.string() + ": " + lock_file.error().single_line());
  }
  // A signal can interrupt the wait with EINTR, which is no failure, so the lock is asked for
  // again.
  while (::flock(lock_file->get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw std::runtime_error("cannot lock " + target.string());
  }
  // Another process may have finished the file while this one waited for the lock, so the earlier
  // check has to be repeated.
  if (std::filesystem::exists(target)) return target;
  // Written privately, then renamed: a reader never sees a half-made file.
  const auto partial = folder / (recipe.file_name + ".partial-" + std::to_string(::getpid()) +
                                 std::filesystem::path(recipe.file_name).extension().string());
  platform::ChildCommand command;
  command.program = "ffmpeg";
  // -nostdin only turns off FFmpeg's interactive keys; a recipe can still feed stdin_bytes to a
  // pipe input. -y overwrites a partial file left behind under the same process id.
  command.args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  command.args.insert(command.args.end(), recipe.args.begin(), recipe.args.end());
  // FFmpeg chooses the container by the file's extension, which is why the partial name repeats it
  // at the end, as in audio_only.m4a.partial-123.m4a.
  command.args.push_back(partial.string());
  command.stdin_bytes = recipe.stdin_bytes;
  const auto output = run_blocking(command);
  if (!output.exit.success()) {
    throw std::runtime_error("ffmpeg could not make " + target.string() + ": " + output.stderr_lines.kept_text());
  }
  // The rewrite happens before the rename, so if it throws, no file appears under the final name
  // and the next request starts over.
  if (recipe.rewrite) write_bytes(partial, recipe.rewrite(read_bytes(partial)));
  std::filesystem::rename(partial, target);
  return target;
}

// The name may include subfolders, which are created. An existing target makes copy_file throw
// instead of being replaced.
std::filesystem::path copy_fixture_file(const std::filesystem::path& source, const std::filesystem::path& folder,
                                        const std::string& name) {
  const auto target = folder / name;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(source, target);
  return target;
}

// The recipe is made before the lock: the rotated clip's recipe needs another fixture.
std::filesystem::path media_fixture(Media kind) { return cached_fixture(recipe_for(kind)); }

// The source clip is fetched before the mutex is taken, because cached_fixture locks the same
// mutex. The cached source stays unchanged; only a copy of its bytes is altered.
std::filesystem::path lying_media_fixture(LyingMedia kind) {
  const auto source =
      cached_fixture(kind == LyingMedia::cut_short_past_last_keyframe ? indexed_first_keyframed() : kIndexedFirst);
  const std::filesystem::path folder = ZUVO_TEST_MEDIA_DIR;
  const char* name = kind == LyingMedia::cut_short                      ? "four_seconds_cut_short.mp4"
                     : kind == LyingMedia::cut_short_past_last_keyframe ? "four_seconds_cut_short_keyframed.mp4"
                                                                        : "four_seconds_forged_duration.mp4";
  const auto target = folder / name;
  std::lock_guard lock(generation_mutex);
  if (std::filesystem::exists(target)) return target;
  // Other test processes may make the same file: write privately, then rename.
  const auto partial = folder / (target.filename().string() + ".partial-" + std::to_string(::getpid()));
  write_bytes(partial, lying_bytes(kind, read_bytes(source)));
  std::filesystem::rename(partial, target);
  return target;
}

std::filesystem::path copy_media_fixture(Media kind, const std::filesystem::path& folder, const std::string& name) {
  return copy_fixture_file(media_fixture(kind), folder, name);
}

std::string tool_output(std::string program, std::vector<std::string> args) {
  platform::ChildCommand command;
  command.program = std::move(program);
  command.args = std::move(args);
  auto ran = run_blocking(command);
  if (!ran.exit.success()) throw std::runtime_error(command.program.string() + " failed: " + ran.stderr_lines.kept_text());
  return std::move(ran.stdout_bytes);
}

// Reads one line per stream, such as "video|2.000000". NaN marks a length not found yet, so the
// first stream of each kind that states a duration wins.
StreamLengths stated_stream_lengths(const std::filesystem::path& file) {
  const std::string answer = tool_output("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,duration",
                                                     "-of", "compact=p=0:nk=1", file.string()});
  StreamLengths lengths;
  for (std::size_t begin = 0; begin < answer.size();) {
    // A last line without a newline ends at the end of the text; begin then passes the size and
    // the loop stops.
    const auto end = std::min(answer.find('\n', begin), answer.size());
    const std::string line = answer.substr(begin, end - begin);
    begin = end + 1;
    const auto bar = line.find('|');
    // FFprobe prints N/A for a stream without a duration, and std::stod would throw on it.
    if (bar == std::string::npos || line.compare(bar + 1, 3, "N/A") == 0) continue;
    const double seconds = std::stod(line.substr(bar + 1));
    if (line.starts_with("video|") && std::isnan(lengths.picture)) lengths.picture = seconds;
    if (line.starts_with("audio|") && std::isnan(lengths.sound)) lengths.sound = seconds;
  }
  return lengths;
}

// framemd5 writes a line per decoded frame with its timestamps and hash, so two files compare
// equal only if both content and timing match.
std::string frame_checksums(const std::filesystem::path& file) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(), "-f", "framemd5", "-"};
  auto ran = run_blocking(command);
  if (!ran.exit.success()) throw std::runtime_error("ffmpeg could not decode " + file.string());
  return std::move(ran.stdout_bytes);
}

// Maps only the first video stream, so a difference in sound does not change the result.
std::string picture_checksums(const std::filesystem::path& file) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-f", "framemd5", "-"};
  auto ran = run_blocking(command);
  if (!ran.exit.success()) throw std::runtime_error("ffmpeg could not decode " + file.string());
  return std::move(ran.stdout_bytes);
}

// Mixes the first audio stream down to one channel and keeps the file's own sample rate, so an
// index counts samples at that rate. The bytes are copied as they are, which relies on a
// little-endian host.
std::vector<float> decoded_sound(const std::filesystem::path& file) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:a:0",
                  "-ac", "1", "-c:a", "pcm_f32le", "-f", "f32le", "-"};
  auto ran = run_blocking(command);
  if (!ran.exit.success()) throw std::runtime_error("ffmpeg could not decode the sound of " + file.string());
  std::vector<float> samples(ran.stdout_bytes.size() / sizeof(float));
  std::memcpy(samples.data(), ran.stdout_bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Tries every lag from -max_lag to max_lag and keeps the one with the least squared error over
// expected[from, to); `to` must not exceed expected's size. Expected sample i is compared with
// actual sample i - lag, so a click at 100 in expected and at 90 in actual gives a lag of 10.
SoundAlignment align_sound(const std::vector<float>& expected, const std::vector<float>& actual, std::size_t from,
                           std::size_t to, long max_lag) {
  SoundAlignment best;
  double best_error = std::numeric_limits<double>::infinity();
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    double error = 0;
    double largest = 0;
    double cross = 0;
    double energy_expected = 0;
    double energy_actual = 0;
    for (std::size_t i = from; i < to; ++i) {
      const long at = static_cast<long>(i) - lag;
      const double e = expected[i];
      // Positions outside the actual sound count as silence, so a lag that runs off either end is
      // charged for what it misses.
      const double a = at >= 0 && static_cast<std::size_t>(at) < actual.size() ? actual[static_cast<std::size_t>(at)] : 0.0;
      error += (e - a) * (e - a);
      largest = std::max(largest, std::abs(e - a));
      cross += e * a;
      energy_expected += e * e;
      energy_actual += a * a;
    }
    // The strict comparison keeps the lowest lag on a tie: two silent stretches give -max_lag,
    // with a correlation of 0.
    if (error < best_error) {
      best_error = error;
      best.lag = lag;
      best.largest_difference = largest;
      // The correlation ignores loudness: a copy at half volume still scores 1, while
      // largest_difference shows the gap. Silence on either side would divide by zero, so it
      // yields 0.
      best.correlation = energy_expected > 0 && energy_actual > 0 ? cross / std::sqrt(energy_expected * energy_actual) : 0;
    }
  }
  return best;
}

}  // namespace zuvo::testing
