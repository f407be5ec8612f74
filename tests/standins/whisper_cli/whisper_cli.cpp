// Stands in for whisper.cpp's whisper-cli, which cannot run here. It takes the
// command line the engine builds, checks the model file and the speech WAV (16-bit
// mono 16 kHz PCM) and "recognises" tone words (tone_vocabulary.h): energy islands
// in 10 ms frames, each named by the tone that dominates its middle. It writes
// BASE.json in whisper's "full" form. Fillers appear only with --prompt, as with
// the real program, which leaves them out unprimed.
//
// Hooks, read from the environment (a wrapper written per test fixes them):
//   ZUVO_WHISPER_STANDIN_EXIT    exit status after a run (non-zero: no JSON written)
//   ZUVO_WHISPER_STANDIN_STDERR  replaces the default standard-error line
//                                ("whisper_backend_init_gpu: no GPU found"); may hold several lines
//   ZUVO_WHISPER_STANDIN_OUTPUT  "json" (default), "none" (no file) or "invalid" (not JSON)
//   ZUVO_WHISPER_STANDIN_DTW     "missing:N" (t_dtw -1) or "repeat:N" (the previous word's
//                                onset) at spoken word N, counted from 1
//   ZUVO_WHISPER_STANDIN_LOG     a file that gets one line per run: the arguments as a JSON array
//   ZUVO_WHISPER_STANDIN_FILLERS "keep": fillers are written without --prompt too
//   ZUVO_WHISPER_STANDIN_STRETCH N: spoken word N ends 3 s after its start (over what
//                                follows, as Whisper stretches a word over a cough)
//   ZUVO_WHISPER_STANDIN_CONFIDENCE  "N=P,N=P": the "p" of spoken word N's tokens
//   ZUVO_WHISPER_STANDIN_RESPELL "RUN:WORD:NEW": in the RUNth logged run only, every word
//                                spelled WORD (punctuation included) becomes NEW; an empty
//                                NEW drops it
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "standins/whisper_cli/tone_vocabulary.h"

namespace {

using nlohmann::ordered_json;
using namespace zuvo::standins;

constexpr std::size_t kFrameSamples = 160;   // 10 ms
constexpr double kActiveRms = 0.01;          // -40 dBFS
constexpr double kDominance = 0.5;           // share of the window's energy in one tone
constexpr std::size_t kSegmentPauseFrames = 100;  // 1 s

[[noreturn]] void fail(const std::string& message, int status = 2) {
  std::fprintf(stderr, "whisper-cli stand-in: %s\n", message.c_str());
  std::exit(status);
}

std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::move(fallback);
}

struct Request {
  std::optional<std::string> prompt;
  bool no_gpu = false;
  std::optional<std::string> dtw_preset;
  std::string model;
  std::string wav;
  std::string language;
  std::string output_base;
};

// Exactly [--prompt TEXT] [-ng] [-dtw PRESET -nfa] -m MODEL -f WAV -l LANG -ojf -of BASE.
Request parse_arguments(const std::vector<std::string>& args) {
  Request request;
  std::size_t at = 0;
  auto next_is = [&](std::string_view flag) { return at < args.size() && args[at] == flag; };
  auto value_after = [&](std::string_view flag) -> std::string {
    if (!next_is(flag) || at + 1 >= args.size()) fail("expected " + std::string(flag) + " VALUE at argument " + std::to_string(at + 1));
    at += 2;
    return args[at - 1];
  };
  if (next_is("--prompt")) request.prompt = value_after("--prompt");
  if (next_is("-ng")) {
    request.no_gpu = true;
    ++at;
  }
  if (next_is("-dtw")) {
    request.dtw_preset = value_after("-dtw");
    if (!next_is("-nfa")) fail("-dtw must be followed by -nfa");
    ++at;
  }
  request.model = value_after("-m");
  request.wav = value_after("-f");
  request.language = value_after("-l");
  if (!next_is("-ojf")) fail("expected -ojf at argument " + std::to_string(at + 1));
  ++at;
  request.output_base = value_after("-of");
  if (at != args.size()) fail("unexpected argument " + args[at]);
  return request;
}

std::uint32_t little_endian(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// The samples of a 16-bit mono 16 kHz PCM WAV, scaled to -1..1; anything else fails.
std::vector<double> read_speech_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) fail("not a WAV file: " + path);
  bool format_ok = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    std::size_t size = little_endian(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > bytes.size()) fail("short fmt chunk");
      const auto tag = little_endian(bytes, body, 2);
      const auto channels = little_endian(bytes, body + 2, 2);
      const auto rate = little_endian(bytes, body + 4, 4);
      const auto bits = little_endian(bytes, body + 14, 2);
      if (tag != 1 || channels != 1 || rate != kToneSampleRate || bits != 16) {
        fail("expected 16-bit mono 16 kHz PCM, got format " + std::to_string(tag) + ", " + std::to_string(channels) +
             " channels, " + std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits");
      }
      format_ok = true;
    } else if (id == "data") {
      if (!format_ok) fail("data before fmt");
      // FFmpeg writes a placeholder size when it cannot seek back; take what is there.
      if (size > bytes.size() - body) size = bytes.size() - body;
      std::vector<double> samples(size / 2);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(little_endian(bytes, body + 2 * i, 2)) / 32768.0;
      }
      return samples;
    }
    at = body + size + (size & 1);
  }
  fail("no data chunk in " + path);
}

struct Island {
  std::size_t first_frame;
  std::size_t end_frame;  // one past the last
};

std::vector<Island> energy_islands(const std::vector<double>& samples) {
  std::vector<Island> islands;
  const std::size_t frames = samples.size() / kFrameSamples;
  // The frame where the island being read began; `frames + 1` while none is open.
  const std::size_t none = frames + 1;
  std::size_t open = none;
  for (std::size_t f = 0; f <= frames; ++f) {
    bool active = false;
    if (f < frames) {
      double energy = 0;
      for (std::size_t i = 0; i < kFrameSamples; ++i) energy += samples[f * kFrameSamples + i] * samples[f * kFrameSamples + i];
      active = std::sqrt(energy / kFrameSamples) >= kActiveRms;
    }
    if (active && open == none) open = f;
    if (!active && open != none) {
      islands.push_back({open, f});
      open = none;
    }
  }
  return islands;
}

double goertzel_power(const double* x, std::size_t n, double frequency) {
  const double coefficient = 2 * std::cos(2 * M_PI * frequency / kToneSampleRate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The vocabulary entry whose tone clearly dominates the island's middle, if any.
std::optional<std::size_t> name_island(const std::vector<double>& samples, const Island& island) {
  const std::size_t start = island.first_frame * kFrameSamples;
  const std::size_t length = (island.end_frame - island.first_frame) * kFrameSamples;
  std::size_t window = (length / 2) / kTonePeriodSamples * kTonePeriodSamples;
  if (window == 0) window = std::min(length / kTonePeriodSamples, std::size_t{1}) * kTonePeriodSamples;
  if (window == 0) return std::nullopt;
  const double* x = samples.data() + start + (length - window) / 2;
  double energy = 0;
  for (std::size_t i = 0; i < window; ++i) energy += x[i] * x[i];
  if (energy <= 0) return std::nullopt;
  std::size_t best = 0;
  double best_power = -1;
  for (std::size_t entry = 0; entry < kToneWords.size(); ++entry) {
    const double power = goertzel_power(x, window, tone_frequency(entry));
    if (power > best_power) {
      best_power = power;
      best = entry;
    }
  }
  // A pure tone gives power = energy * window / 2.
  if (best_power / (energy * static_cast<double>(window) / 2) < kDominance) return std::nullopt;
  return best;
}

std::string timestamp(std::size_t frames) {
  const std::size_t ms = frames * 10;
  char text[32];
  std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu,%03zu", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

struct Word {
  std::string text;
  Island island;
  double p = 0.9;
};

struct DtwFault {
  bool repeat = false;
  std::size_t word = 0;
};

std::optional<DtwFault> dtw_fault() {
  const std::string hook = env_or("ZUVO_WHISPER_STANDIN_DTW", "");
  if (hook.empty()) return std::nullopt;
  const auto colon = hook.find(':');
  if (colon == std::string::npos) fail("bad ZUVO_WHISPER_STANDIN_DTW: " + hook);
  return DtwFault{hook.substr(0, colon) == "repeat", std::stoul(hook.substr(colon + 1))};
}

ordered_json make_token(std::string text, std::size_t from, std::size_t to, double t_dtw, double p = 0.9) {
  ordered_json token;
  token["text"] = std::move(text);
  token["timestamps"] = {{"from", timestamp(from)}, {"to", timestamp(to)}};
  token["offsets"] = {{"from", from * 10}, {"to", to * 10}};
  token["id"] = 0;
  token["p"] = p;
  token["t_dtw"] = t_dtw;
  return token;
}

ordered_json transcription_of(const std::vector<Word>& words, bool dtw) {
  const auto fault = dtw_fault();
  ordered_json segments = ordered_json::array();
  std::size_t spoken = 0;
  double previous_onset = -1;
  std::size_t i = 0;
  while (i < words.size()) {
    std::size_t end = i + 1;
    // A stretched word may end after the next one starts.
    while (end < words.size() && words[end].island.first_frame < words[end - 1].island.end_frame + kSegmentPauseFrames) ++end;
    const std::size_t from = words[i].island.first_frame;
    std::size_t to = 0;
    for (std::size_t w = i; w < end; ++w) to = std::max(to, words[w].island.end_frame);
    ordered_json tokens = ordered_json::array();
    std::string text;
    tokens.push_back(make_token("[_BEG_]", from, from, dtw ? static_cast<double>(from) : -1));
    for (std::size_t w = i; w < end; ++w) {
      std::string_view spelled = words[w].text;
      const double p = words[w].p;
      std::string punctuation;
      while (!spelled.empty() && (spelled.back() == ',' || spelled.back() == '.')) {
        punctuation.insert(punctuation.begin(), spelled.back());
        spelled.remove_suffix(1);
      }
      ++spoken;
      double onset = static_cast<double>(words[w].island.first_frame);
      if (fault && fault->word == spoken) onset = fault->repeat ? previous_onset : -1;
      previous_onset = onset;
      const std::string token_text = " " + std::string(spelled);
      tokens.push_back(make_token(token_text, words[w].island.first_frame, words[w].island.end_frame, dtw ? onset : -1, p));
      text += token_text;
      if (!punctuation.empty()) {
        tokens.push_back(make_token(punctuation, words[w].island.end_frame, words[w].island.end_frame,
                                    dtw ? static_cast<double>(words[w].island.end_frame) : -1, p));
        text += punctuation;
      }
    }
    tokens.push_back(make_token("[_TT_" + std::to_string((to - from) / 2) + "]", to, to, dtw ? static_cast<double>(to) : -1));
    ordered_json segment;
    segment["timestamps"] = {{"from", timestamp(from)}, {"to", timestamp(to)}};
    segment["offsets"] = {{"from", from * 10}, {"to", to * 10}};
    segment["text"] = text;
    segment["tokens"] = std::move(tokens);
    segments.push_back(std::move(segment));
    i = end;
  }
  return segments;
}

bool keeps_fillers_unprimed() { return env_or("ZUVO_WHISPER_STANDIN_FILLERS", "") == "keep"; }

constexpr std::size_t kStretchedWordFrames = 300;  // 3 s

void stretch_word(std::vector<Word>& words, std::size_t total_frames) {
  const std::string hook = env_or("ZUVO_WHISPER_STANDIN_STRETCH", "");
  if (hook.empty()) return;
  const std::size_t n = std::stoul(hook);
  if (n == 0 || n > words.size()) return;
  Island& island = words[n - 1].island;
  island.end_frame = std::min(island.first_frame + kStretchedWordFrames, total_frames);
}

void set_word_confidences(std::vector<Word>& words) {
  const std::string hook = env_or("ZUVO_WHISPER_STANDIN_CONFIDENCE", "");
  std::size_t at = 0;
  while (at < hook.size()) {
    std::size_t comma = hook.find(',', at);
    if (comma == std::string::npos) comma = hook.size();
    const std::string pair = hook.substr(at, comma - at);
    const auto equals = pair.find('=');
    if (equals == std::string::npos) fail("bad ZUVO_WHISPER_STANDIN_CONFIDENCE: " + hook);
    const std::size_t n = std::stoul(pair.substr(0, equals));
    if (n >= 1 && n <= words.size()) words[n - 1].p = std::stod(pair.substr(equals + 1));
    at = comma + 1;
  }
}

// This run's number, counted from 1: the lines the argument log holds once it is logged.
std::size_t logged_run_number() {
  std::ifstream log(env_or("ZUVO_WHISPER_STANDIN_LOG", ""));
  std::size_t lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  return lines;
}

void respell_words(std::vector<Word>& words) {
  const std::string hook = env_or("ZUVO_WHISPER_STANDIN_RESPELL", "");
  if (hook.empty()) return;
  const auto first = hook.find(':');
  const auto second = first == std::string::npos ? first : hook.find(':', first + 1);
  if (second == std::string::npos) fail("bad ZUVO_WHISPER_STANDIN_RESPELL: " + hook);
  if (std::stoul(hook.substr(0, first)) != logged_run_number()) return;
  const std::string spelled = hook.substr(first + 1, second - first - 1);
  const std::string replacement = hook.substr(second + 1);
  std::vector<Word> kept;
  for (auto& word : words) {
    if (word.text == spelled) {
      if (replacement.empty()) continue;
      word.text = replacement;
    }
    kept.push_back(std::move(word));
  }
  words = std::move(kept);
}

void append_log(const std::vector<std::string>& args) {
  const std::string log = env_or("ZUVO_WHISPER_STANDIN_LOG", "");
  if (log.empty()) return;
  std::ofstream out(log, std::ios::app);
  out << nlohmann::json(args).dump() << "\n";
  if (!out) fail("cannot write the argument log " + log);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) fail("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "-version") {
    std::puts("whisper-cli stand-in (tone words)");
    return 0;
  }
  append_log(args);
  const Request request = parse_arguments(args);
  struct stat model{};
  if (::stat(request.model.c_str(), &model) != 0 || !S_ISREG(model.st_mode)) {
    fail("failed to load model '" + request.model + "'", 3);
  }
  const std::vector<double> samples = read_speech_wav(request.wav);

  const std::string stderr_lines = env_or("ZUVO_WHISPER_STANDIN_STDERR", "whisper_backend_init_gpu: no GPU found");
  if (!stderr_lines.empty()) std::fprintf(stderr, "%s\n", stderr_lines.c_str());
  const int status = std::atoi(env_or("ZUVO_WHISPER_STANDIN_EXIT", "0").c_str());
  if (status != 0) return status;

  const std::string output = env_or("ZUVO_WHISPER_STANDIN_OUTPUT", "json");
  const std::string json_path = request.output_base + ".json";
  if (output == "none") return 0;
  if (output == "invalid") {
    write_file(json_path, "{\"transcription\": [");
    return 0;
  }

  std::vector<Word> words;
  for (const Island& island : energy_islands(samples)) {
    const auto entry = name_island(samples, island);
    if (!entry) continue;  // a noise burst
    if (is_tone_filler(kToneWords[*entry]) && !request.prompt && !keeps_fillers_unprimed()) continue;
    words.push_back({std::string(kToneWords[*entry]), island});
  }
  stretch_word(words, samples.size() / kFrameSamples);
  set_word_confidences(words);
  respell_words(words);
  ordered_json document;
  document["systeminfo"] = "stand-in";
  document["model"] = {{"type", "stand-in"}};
  document["params"] = {{"model", request.model}, {"language", request.language}, {"translate", false}};
  document["result"] = {{"language", request.language == "auto" ? "en" : request.language}};
  document["transcription"] = transcription_of(words, request.dtw_preset.has_value());
  write_file(json_path, document.dump(2));
  return 0;
}
