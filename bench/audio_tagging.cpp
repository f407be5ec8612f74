// The tagging step around the tagging program: tag_sound_windows over WINDOWS (300)
// windows with the stand-in bundle, against running the same stand-in alone through
// platform::run_child once per window on the same window files. Rounds alternate.
//
//   zuvo_bench audio-tagging [WINDOWS] [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/async.h"
#include "platform/child_process.h"
#include "video/audio_tagging/sample_windows.h"
#include "video/audio_tagging/tag_sound_windows.h"
#include "video/engine/engine_context.h"
#include "video/inhale_detection/pcm_wav.h"
#include "video/workspace/file_stamp.h"

namespace zuvo::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Tone phrases with quiet and loud noise between them, so every frame kind of the stand-in occurs.
std::vector<std::int16_t> tagging_bench_samples(std::size_t count) {
  // The fixed seed gives the same noise on every run of one build, so timings from separate runs
  // compare the same input.
  std::mt19937 random(2028);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The signal changes kind once per hop and repeats every four: hop 5 gives 5 % 4 = 1, a tone;
    // hop 6 gives 2, quiet noise; hop 7 gives 3, loud noise.
    const std::size_t second = i / kWindowHopSamples;
    double value = 0;
    switch (second % 4) {
      case 0:
      case 1:
        value = 0.4 * std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / 16000.0);
        break;
      case 2:
        value = 0.02 * noise(random);
        break;
      default:
        value = 0.4 * noise(random);
    }
    // The noise has no upper bound: a draw of 3.0 makes 0.4 * 3.0 = 1.2, which would scale to
    // about 39320 and not fit 16 bits. Clamped first, it becomes 32767, and the lowest possible
    // sample is -32767.
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
  }
  return samples;
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Takes its own copy so that sorting leaves the caller's order alone. The list must not be empty;
// an even count gives the upper of the two middle values, so four rounds report the third
// smallest.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

// Window files, commands and the engine context are made before the first clock reading, so the
// rounds time only the two ways of tagging. A failure past the argument check is thrown, not
// returned as a code.
int run_audio_tagging(int argc, char** argv) {
  const std::size_t windows = argc > 0 ? std::stoul(argv[0]) : 300;
  const std::size_t rounds = argc > 1 ? std::stoul(argv[1]) : 3;
  if (windows < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: zuvo_bench audio-tagging [WINDOWS] [ROUNDS]\n");
    return 2;
  }
  std::string name = (fs::temp_directory_path() / "zuvo-bench-XXXXXX").string();
  // mkdtemp writes the folder's real name over the six X characters in place, so the path is built
  // from name only after the call.
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  const fs::path scratch = name;
  const fs::path workspace = scratch / "workspace";
  const fs::path tagging_dir = scratch / "tagging";
  const fs::path window_files = scratch / "windows";
  fs::create_directories(workspace);
  fs::create_directories(tagging_dir / kTaggingProgramFolder);
  fs::create_directories(window_files);
  // The program itself, not a wrapper: both series start the same executable.
  fs::copy_file(ZUVO_TAGGING_STANDIN_PATH, tagging_dir / kTaggingProgramFolder / kTaggingProgramName);
  const fs::path bundle = ZUVO_TAGGING_STANDIN_BUNDLE;
  fs::copy_file(bundle / kTaggingModelName, tagging_dir / kTaggingModelName);
  fs::copy_file(bundle / kTaggingLabelsName, tagging_dir / kTaggingLabelsName);
  TaggingChecks checks;
  const std::string model_digest = sha256_file(tagging_dir / kTaggingModelName).value();
  const std::string labels_digest = sha256_file(tagging_dir / kTaggingLabelsName).value();
  checks.expected = {.model_sha256 = model_digest, .labels_sha256 = labels_digest};

  const auto samples = tagging_bench_samples(windows * kWindowHopSamples);
  const double duration = static_cast<double>(samples.size()) / kWindowHopSamples;
  const auto sample_windows = split_sample_windows(samples.size());
  std::vector<platform::ChildCommand> plain_commands;
  auto verified = verify_tagging_bundle(tagging_dir, checks.expected);
  if (!verified.ok()) throw std::runtime_error(verified.error().single_line());
  for (std::size_t i = 0; i < sample_windows.size(); ++i) {
    const fs::path file = window_files / ("window-" + std::to_string(i) + ".wav");
    if (!write_pcm_wav(file, window_samples(samples, sample_windows[i]), PcmWavTarget::scratch_window).ok()) {
      throw std::runtime_error("cannot write " + file.string());
    }
    // Only the commands are kept for the rounds; the files they name must stay in scratch until
    // the last round has run.
    plain_commands.push_back(tagging_window_command(*verified, file));
  }

  Runtime runtime(2);
  auto built = runtime.block_on(build_engine_context(workspace, std::nullopt, EngineContextOptions{}));
  if (!built.ok()) throw std::runtime_error("cannot build the engine context: " + built.error().single_line());
  const EngineContext context = std::move(built).value();
  const std::vector<SoundClass> tagged = {SoundClass::breath, SoundClass::cough, SoundClass::throat_clear};

  std::vector<double> engine_seconds, plain_seconds;
  std::size_t suggestions = 0;
  for (std::size_t round = 0; round < rounds; ++round) {
    // The two series run back to back in each round, so slow drift of the machine's load touches
    // both. t1 closes the first span and opens the second.
    const auto t0 = Clock::now();
    auto tagging = runtime.block_on(tag_sound_windows(context, samples, duration, tagged, tagging_dir, checks));
    const auto t1 = Clock::now();
    if (!tagging.ok()) throw std::runtime_error("tag_sound_windows: " + tagging.error().single_line());
    suggestions = tagging->suggestions.size();
    for (const auto& command : plain_commands) {
      auto ran = runtime.block_on(platform::run_child(command));
      if (!ran.ok() || !ran->exit.success()) throw std::runtime_error("the stand-in did not run alone");
    }
    const auto t2 = Clock::now();
    engine_seconds.push_back(seconds_between(t0, t1));
    plain_seconds.push_back(seconds_between(t1, t2));
  }
  const double engine = median_of(engine_seconds);
  const double plain = median_of(plain_seconds);
  std::printf("audio-tagging: %zu windows, %zu suggestions, %zu rounds, medians\n", sample_windows.size(), suggestions,
              rounds);
  // Seconds over windows, in milliseconds: 3.6 s for 300 windows prints 12.00 ms. The divisor is
  // the number of windows the split made, not the argument.
  std::printf("  tag_sound_windows: %.3f s (%.2f ms per window)\n", engine, 1000 * engine / sample_windows.size());
  std::printf("  the stand-in alone: %.3f s (%.2f ms per window)\n", plain, 1000 * plain / sample_windows.size());
  // Above 1 means tag_sound_windows took longer than the bare child runs: 3.6 s against 3.0 s
  // prints 1.200.
  std::printf("  ratio: %.3f (target: at most 1.2)\n", engine / plain);
  fs::remove_all(scratch);
  return 0;
}

}  // namespace zuvo::bench
