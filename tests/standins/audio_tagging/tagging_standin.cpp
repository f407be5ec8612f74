// Stands in for the sherpa-onnx offline audio-tagging program, which cannot run here.
// It takes exactly the command line the engine builds, reads the window WAV (mono
// 16 kHz 16-bit PCM, 1 to 2 seconds) and prints one line per AudioSet slot,
//   AudioEvent(name="...", index=I, prob=P)
// sorted by probability, among log lines without that marker. The scores come from
// simple features of 25 ms frames: slot 0 (speech) is the share of tonal frames, slot
// 41 (breath) of quiet broadband frames, slot 47 (cough) of loud frames that cross zero
// often (white noise), slot 48 (throat clear) of loud frames that seldom cross zero
// (brown noise); every other slot scores a small constant. Names come from the labels
// file's "index,name" rows where it has one.
//
// Hooks, read from the environment (a wrapper written per test fixes them):
//   ZUVO_TAGGING_STANDIN_STREAM  "stderr" (default) or "stdout": where the events go
//   ZUVO_TAGGING_STANDIN_FAULT   one of: short (526 events), duplicate (an index twice),
//                                index527, nan, above_one (prob 1.0000001), plus_index
//                                ("+5"), minus_index ("-5"), double_paren ("))" tails),
//                                exit (status 1 after ten standard-error lines),
//                                sleep (30 s before answering)
//   ZUVO_TAGGING_STANDIN_LOG     a file that gets one line per run: the arguments,
//                                separated by tabs
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t kSlots = 527;
constexpr std::size_t kSpeechSlot = 0;
constexpr std::size_t kBreathSlot = 41;
constexpr std::size_t kCoughSlot = 47;
constexpr std::size_t kThroatClearSlot = 48;
constexpr double kOtherScore = 0.002;

constexpr std::size_t kSampleRate = 16000;
constexpr std::size_t kMinimumSamples = 16000;
constexpr std::size_t kMaximumSamples = 32000;
constexpr std::size_t kFrameSamples = 400;  // 25 ms

// Full-scale fractions (RMS): below kSilentRms a frame is silence, from kLoudRms on it is loud.
constexpr double kSilentRms = 0.003;
constexpr double kLoudRms = 0.1;
// Zero crossings per sample: white noise crosses at about half the samples, brown noise seldom.
constexpr double kWhiteCrossings = 0.3;
constexpr double kBrownCrossings = 0.05;
constexpr double kBroadbandCrossings = 0.05;
// A tone crosses zero at even steps: the spread of its crossing intervals stays small.
constexpr double kTonalIntervalSpread = 0.2;

[[noreturn]] void fail(const std::string& message, int status = 2) {
  std::fprintf(stderr, "tagging stand-in: %s\n", message.c_str());
  std::exit(status);
}

std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::move(fallback);
}

bool is_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct Request {
  std::string model;
  std::string labels;
  std::string wav;
};

std::string value_of(const std::string& arg, std::string_view prefix, std::size_t position) {
  if (!arg.starts_with(prefix)) fail("expected " + std::string(prefix) + "... at argument " + std::to_string(position));
  return arg.substr(prefix.size());
}

// Exactly --print-args=false --provider=cpu --num-threads=1 --top-k=527
// --zipformer-model=MODEL --labels=LABELS WAV.
Request parse_arguments(const std::vector<std::string>& args) {
  constexpr std::array<std::string_view, 4> kFixed = {"--print-args=false", "--provider=cpu", "--num-threads=1",
                                                      "--top-k=527"};
  if (args.size() != kFixed.size() + 3) fail("expected 7 arguments, got " + std::to_string(args.size()));
  for (std::size_t i = 0; i < kFixed.size(); ++i) {
    if (args[i] != kFixed[i]) fail("expected " + std::string(kFixed[i]) + " at argument " + std::to_string(i + 1));
  }
  Request request{value_of(args[4], "--zipformer-model=", 5), value_of(args[5], "--labels=", 6), args[6]};
  if (!is_file(request.model)) fail("model is not a file: " + request.model);
  if (!is_file(request.labels)) fail("labels are not a file: " + request.labels);
  return request;
}

std::uint32_t little_endian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// The engine's 44-byte window header, then the samples scaled to -1..1.
std::vector<double> read_window_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
      bytes.compare(36, 4, "data") != 0) {
    fail("not a plain PCM WAV file: " + path);
  }
  if (little_endian(bytes, 20, 2) != 1 || little_endian(bytes, 22, 2) != 1 || little_endian(bytes, 24, 4) != kSampleRate ||
      little_endian(bytes, 34, 2) != 16) {
    fail("expected 16-bit mono 16 kHz PCM: " + path);
  }
  const std::size_t data_bytes = little_endian(bytes, 40, 4);
  if (data_bytes != bytes.size() - 44 || little_endian(bytes, 4, 4) != 36 + data_bytes) fail("sizes do not match the file");
  const std::size_t count = data_bytes / 2;
  if (count < kMinimumSamples || count > kMaximumSamples) fail("window of " + std::to_string(count) + " samples");
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(little_endian(bytes, 44 + 2 * i, 2)) / 32768.0;
  return samples;
}

enum class FrameKind { silent, tonal, quiet_broadband, loud_white, loud_brown, other };

FrameKind classify_frame(const double* frame, std::size_t size) {
  double energy = 0;
  for (std::size_t i = 0; i < size; ++i) energy += frame[i] * frame[i];
  const double rms = std::sqrt(energy / static_cast<double>(size));
  if (rms < kSilentRms) return FrameKind::silent;
  std::vector<std::size_t> crossings;
  for (std::size_t i = 1; i < size; ++i) {
    if ((frame[i - 1] < 0) != (frame[i] < 0)) crossings.push_back(i);
  }
  const double rate = static_cast<double>(crossings.size()) / static_cast<double>(size);
  if (crossings.size() >= 4) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < crossings.size(); ++i) intervals.push_back(static_cast<double>(crossings[i] - crossings[i - 1]));
    const double mean = std::accumulate(intervals.begin(), intervals.end(), 0.0) / static_cast<double>(intervals.size());
    double spread = 0;
    for (const double interval : intervals) spread += (interval - mean) * (interval - mean);
    spread = std::sqrt(spread / static_cast<double>(intervals.size())) / mean;
    if (spread < kTonalIntervalSpread) return FrameKind::tonal;
  }
  if (rms >= kLoudRms && rate >= kWhiteCrossings) return FrameKind::loud_white;
  if (rms >= kLoudRms && rate < kBrownCrossings) return FrameKind::loud_brown;
  if (rms < kLoudRms && rate >= kBroadbandCrossings) return FrameKind::quiet_broadband;
  return FrameKind::other;
}

std::array<double, kSlots> score_window(const std::vector<double>& samples) {
  std::map<FrameKind, std::size_t> counts;
  const std::size_t frames = samples.size() / kFrameSamples;
  for (std::size_t f = 0; f < frames; ++f) ++counts[classify_frame(samples.data() + f * kFrameSamples, kFrameSamples)];
  std::array<double, kSlots> scores{};
  scores.fill(kOtherScore);
  auto share = [&](FrameKind kind) { return frames == 0 ? 0.0 : static_cast<double>(counts[kind]) / static_cast<double>(frames); };
  // Never quite 0 or 1, as a model's probabilities.
  auto score = [](double fraction) { return 0.01 + 0.98 * fraction; };
  scores[kSpeechSlot] = score(share(FrameKind::tonal));
  scores[kBreathSlot] = score(share(FrameKind::quiet_broadband));
  scores[kCoughSlot] = score(share(FrameKind::loud_white));
  scores[kThroatClearSlot] = score(share(FrameKind::loud_brown));
  return scores;
}

// "index,name" rows; the header and anything unreadable are skipped.
std::map<std::size_t, std::string> read_label_names(const std::string& path) {
  std::map<std::size_t, std::string> names;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + comma, index);
    if (error != std::errc() || end != line.data() + comma) continue;
    names[index] = line.substr(comma + 1);
  }
  return names;
}

std::string shortest(double value) {
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), written.ptr);
}

void log_run(const std::vector<std::string>& args) {
  const std::string log = env_or("ZUVO_TAGGING_STANDIN_LOG", "");
  if (log.empty()) return;
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) line += (i > 0 ? "\t" : "") + args[i];
  std::ofstream out(log, std::ios::app);
  out << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  log_run(args);
  const Request request = parse_arguments(args);
  const std::string fault = env_or("ZUVO_TAGGING_STANDIN_FAULT", "");
  if (fault == "sleep") ::sleep(30);
  if (fault == "exit") {
    for (int i = 1; i <= 10; ++i) std::fprintf(stderr, "stand-in failure line %d\n", i);
    return 1;
  }
  const auto scores = score_window(read_window_wav(request.wav));
  const auto names = read_label_names(request.labels);

  std::vector<std::size_t> order(kSlots);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });

  FILE* events = env_or("ZUVO_TAGGING_STANDIN_STREAM", "stderr") == "stdout" ? stdout : stderr;
  FILE* other = events == stdout ? stderr : stdout;
  std::fprintf(other, "tagging stand-in: %zu classes\n", kSlots);
  std::fprintf(events, "tagging stand-in: model %s\n", request.model.c_str());
  std::string out;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const std::size_t slot = order[rank];
    if (fault == "short" && rank + 1 == order.size()) break;
    std::string index = std::to_string(slot);
    std::string prob = shortest(scores[slot]);
    std::string tail = ")";
    if (rank == 0) {
      if (fault == "duplicate") index = std::to_string(order[1]);
      if (fault == "index527") index = "527";
      if (fault == "nan") prob = "nan";
      if (fault == "above_one") prob = "1.0000001";
    }
    if (slot == 5 && fault == "plus_index") index = "+5";
    if (slot == 5 && fault == "minus_index") index = "-5";
    if (fault == "double_paren") tail = "))";
    const auto name = names.find(slot);
    out += "AudioEvent(name=\"" + (name != names.end() ? name->second : "Class " + std::to_string(slot)) +
           "\", index=" + index + ", prob=" + prob + tail + "\n";
    if (rank == kSlots / 2) out += "tagging stand-in: half of the classes written\n";
  }
  out += "tagging stand-in: done\n";
  std::fwrite(out.data(), 1, out.size(), events);
  return 0;
}
