/*
 * Turns each AudioMedia value into a file name plus FFmpeg arguments and passes that recipe to
 * cached_fixture. Recipes draw on lavfi test sources, so no media files are needed as input.
 * Copies start from the same cached file, fetched first. Two helpers run ffmpeg directly: one
 * reads its version banner and reports a problem as text, the other hashes a stream and throws on
 * failure.
 */
#include "support/audio_fixtures.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/media_fixtures.h"

namespace zuvo::testing {
namespace {

const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2"};
const std::vector<std::string> kTone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2"};
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

// Flattens the parts in the order given. The order matters because FFmpeg ties options to the file
// that follows them: the inputs must come before the codec options, which then apply to the
// output.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Each effect has the same source, 0.5 s at 48 kHz or 24000 samples, so the files differ only in
// codec and container.
FixtureRecipe effect_recipe(const char* file_name, std::vector<std::string> codec) {
  return {file_name, joined({{"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=48000:duration=0.5"}, codec})};
}

FixtureRecipe recipe_for(AudioMedia kind) {
  switch (kind) {
    // The parts add up to 1 + 1.5 + 1 + 0.4 + 1 = 4.9 s, the length of the picture. The silences
    // therefore lie at 1.0 to 2.5 and 3.5 to 3.9, which the constants in the header repeat; change
    // both together.
    case AudioMedia::known_silences:
      // Digital silence from anullsrc between tones, joined sample-exactly.
      return {"known_silences.mov",
              {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4.9",
               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
               "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono:d=1.5",
               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
               "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono:d=0.4",
               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
               "-filter_complex", "[1:a][2:a][3:a][4:a][5:a]concat=n=5:v=0:a=1[a]",
               "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
               "-c:a", "pcm_s16le"}};
    case AudioMedia::effect_mp3: return effect_recipe("effect.mp3", {"-c:a", "libmp3lame"});
    case AudioMedia::effect_wav: return effect_recipe("effect.wav", {"-c:a", "pcm_s16le"});
    case AudioMedia::effect_m4a: return effect_recipe("effect.m4a", {"-c:a", "aac"});
    case AudioMedia::effect_aac: return effect_recipe("effect.aac", {"-c:a", "aac", "-f", "adts"});
    case AudioMedia::effect_flac: return effect_recipe("effect.flac", {"-c:a", "flac"});
    case AudioMedia::h264_flac_mkv:
      return {"h264_flac.mkv", joined({kPicture, kTone, kH264, {"-c:a", "flac", "-shortest"}})};
    case AudioMedia::h264_mp3_mp4:
      return {"h264_mp3.mp4", joined({kPicture, kTone, kH264, {"-c:a", "libmp3lame", "-shortest"}})};
    case AudioMedia::hevc_aac_mp4:
      return {"hevc_aac.mp4", joined({kPicture, kTone,
                                      {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}})};
  }
  // Reached only by a value outside the enumerators, as each case returns.
  throw std::logic_error("unknown audio fixture");
}

}  // namespace

std::filesystem::path audio_fixture(AudioMedia kind) { return cached_fixture(recipe_for(kind)); }

std::filesystem::path copy_audio_fixture(AudioMedia kind, const std::filesystem::path& folder,
                                         const std::string& name) {
  return copy_fixture_file(audio_fixture(kind), folder, name);
}

std::string ffmpeg_mix_support_problem() {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  command.args = {"-hide_banner", "-version"};
  const auto output = run_blocking(command);
  // Without a newline find gives npos, and substr then keeps the whole output.
  const std::string first_line = output.stdout_bytes.substr(0, output.stdout_bytes.find('\n'));
  const std::string prefix = "ffmpeg version ";
  if (!output.exit.success() || !first_line.starts_with(prefix)) {
    return "cannot tell the FFmpeg version from: " + first_line;
  }
  std::string version = first_line.substr(prefix.size());
  // Builds from the development branch ("N-112345-g...") are newer than any release.
  if (version.starts_with("N-")) return {};
  // Release tags may carry an "n": "n6.1" becomes "6.1".
  if (version.starts_with("n")) version.erase(0, 1);
  int major = 0;
  int minor = 0;
  // One number is enough: "7" leaves minor at 0 and passes as 7.0. Text that starts with no number
  // is reported as unreadable.
  if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) < 1) {
    return "cannot tell the FFmpeg version from: " + first_line;
  }
  // 5.0 is refused, while 5.1 and 6.0 pass.
  if (major > 5 || (major == 5 && minor >= 1)) return {};
  return "the sound-effect mix graph needs FFmpeg 5.1 or later (amix normalize, alimiter latency); found " +
         first_line;
}

std::string stream_hash(const std::filesystem::path& file, const std::string& stream) {
  platform::ChildCommand command;
  command.program = "ffmpeg";
  // Stream copy hashes the packets as stored, without decoding, so a re-encode shows up even if it
  // looks the same. The returned text is FFmpeg's whole output line, not the bare digest.
  command.args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", file.string(), "-map", "0:" + stream,
                  "-c",           "copy",     "-f",        "streamhash", "-hash", "sha256", "-"};
  const auto output = run_blocking(command);
  if (!output.exit.success()) {
    throw std::runtime_error("ffmpeg could not hash " + file.string() + ": " + output.stderr_lines.kept_text());
  }
  return output.stdout_bytes;
}

}  // namespace zuvo::testing
