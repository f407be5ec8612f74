// Reads one hour of generated 16 kHz speech-like audio with the engine's WAV
// reader and runs the inhale detector on it, on the calling thread: the time of
// each step and the multiple of real time the two reach together.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "video/inhale_detection/inhale_detector.h"
#include "video/inhale_detection/pcm_wav.h"

namespace zuvo::bench {
namespace {

constexpr double kDefaultSeconds = 3600;
constexpr int kDefaultRuns = 3;
constexpr double kSampleRate = 16000;

// Lowest byte first, whatever the machine's own order: 32000 is 0x7D00, so four bytes come out as
// 00 7D 00 00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Phrases of voiced tones with moving pitch, pauses, and a breath-like noise burst
// in some pauses: the frames the detector meets in a talking-head recording.
std::vector<std::int16_t> speech_like(double seconds, std::mt19937& random) {
  const auto count = static_cast<std::size_t>(seconds * kSampleRate);
  std::vector<std::int16_t> samples;
  samples.reserve(count);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::uniform_real_distribution<double> phrase_seconds(1.0, 4.0);
  std::uniform_real_distribution<double> pitch(110.0, 240.0);
  // Added up sample by sample, so the moving pitch bends the wave without jumps.
  double phase = 0;
  while (samples.size() < count) {
    const auto phrase = static_cast<std::size_t>(phrase_seconds(random) * kSampleRate);
    const double f0 = pitch(random);
    for (std::size_t i = 0; i < phrase && samples.size() < count; ++i) {
      // Pitch swings by a tenth three times a second: 200 Hz moves between 180 and 220.
      const double f = f0 * (1 + 0.1 * std::sin(2 * M_PI * 3 * i / kSampleRate));
      phase += 2 * M_PI * f / kSampleRate;
      // The three weights and the noise add up to at most 0.64, so the scaled value stays below
      // 20971 and fits 16 bits without clamping.
      const double voiced = 0.4 * std::sin(phase) + 0.15 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase);
      samples.push_back(static_cast<std::int16_t>(32767 * (voiced + 0.01 * noise(random))));
    }
    // One draw decides the whole pause, about one in three being a breath. Its 6400 samples reach
    // about 6553 as a breath and 65 as a plain pause.
    const bool breath = random() % 3 == 0;
    const auto pause = static_cast<std::size_t>(0.4 * kSampleRate);
    for (std::size_t i = 0; i < pause && samples.size() < count; ++i) {
      samples.push_back(static_cast<std::int16_t>(32767 * (breath ? 0.2 : 0.002) * noise(random)));
    }
  }
  return samples;
}

// Writes the samples in memory order, which matches the header's little-endian format on a
// little-endian machine. The stream closes on return, so the file is complete when the caller
// reads it.
std::filesystem::path write_wav(const std::vector<std::int16_t>& samples) {
  const auto path = std::filesystem::temp_directory_path() / ("zuvo-bench-speech-" + std::to_string(::getpid()) + ".wav");
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string header = "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file, so the 44-byte header counts as 36.
  put_le(header, 36 + data_bytes, 4);
  header += "WAVEfmt ";
  // Format chunk: 16 bytes long, type 1 for PCM, one channel, 16000 samples and 32000 bytes per
  // second, 2 bytes per sample, 16 bits. The rate has to stay equal to kSampleRate.
  put_le(header, 16, 4);
  put_le(header, 1, 2);
  put_le(header, 1, 2);
  put_le(header, 16000, 4);
  put_le(header, 32000, 4);
  put_le(header, 2, 2);
  put_le(header, 16, 2);
  header += "data";
  put_le(header, data_bytes, 4);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(data_bytes));
  return path;
}

int inhale_detection_usage() {
  std::fprintf(stderr, "usage: zuvo_bench inhale-detection [--seconds N] [--runs N]\n");
  return 2;
}

}  // namespace

int run_inhale_detection(int argc, char** argv) {
  double seconds = kDefaultSeconds;
  int runs = kDefaultRuns;
  if (argc % 2 != 0) return inhale_detection_usage();
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--seconds") {
      seconds = std::strtod(argv[i + 1], nullptr);
    } else if (flag == "--runs") {
      runs = std::atoi(argv[i + 1]);
    } else {
      return inhale_detection_usage();
    }
  }
  // strtod and atoi give 0 for text that is no number, so this check catches it too. Written as a
  // negation, it also refuses NaN.
  if (!(seconds > 0) || runs < 1) return inhale_detection_usage();

  std::mt19937 random(2026);
  const auto file = write_wav(speech_like(seconds, random));
  std::vector<double> read_times;
  std::vector<double> detect_times;
  std::size_t candidates = 0;
  for (int run = 0; run < runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    const auto samples = read_pcm_wav(file);
    // This one reading ends the read span and starts the detect span; the small status check falls
    // into the latter.
    const auto read = std::chrono::steady_clock::now();
    if (!samples.ok()) {
      std::fprintf(stderr, "inhale-detection: %s\n", samples.error().message().c_str());
      std::filesystem::remove(file);
      return 1;
    }
    const auto analysis = detect_inhales(samples.value(), Sensitivity::conservative);
    const auto detected = std::chrono::steady_clock::now();
    candidates = analysis.candidates.size();
    read_times.push_back(std::chrono::duration<double>(read - started).count());
    detect_times.push_back(std::chrono::duration<double>(detected - read).count());
  }
  std::filesystem::remove(file);
  std::sort(read_times.begin(), read_times.end());
  std::sort(detect_times.begin(), detect_times.end());
  const double read_median = read_times[read_times.size() / 2];
  const double detect_median = detect_times[detect_times.size() / 2];
  std::printf("inhale-detection: %.0f s of 16 kHz speech-like audio, %zu candidates, %d runs, one thread\n", seconds,
              candidates, runs);
  std::printf("  read_pcm_wav: median %.3f s\n", read_median);
  std::printf("  detect_inhales: median %.3f s\n", detect_median);
  // Adds the two medians, which may come from different runs: 0.5 s and 1.5 s for 3600 s of audio
  // print 1800 times real time.
  std::printf("  together: %.3f s, %.0f times real time (target: at least 1000)\n", read_median + detect_median,
              seconds / (read_median + detect_median));
  return 0;
}

}  // namespace zuvo::bench
