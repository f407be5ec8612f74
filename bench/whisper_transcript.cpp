// From the JSON text of an hour of whisper-cli output (about 9,000 words,
// generated) to a loaded transcript document: parse, words, document text and
// load_transcript, as a transcription ends and a later tool begins.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "size_flags.h"
#include "video/transcript/transcript_loader.h"
#include "video/transcript/whisper_output.h"

namespace zuvo::bench {
namespace {

// The generated words are spread evenly over this span whatever their number, so more words means
// shorter ones.
constexpr double kSpeechSeconds = 3600;

// Rounds to whole milliseconds first and splits them with integer arithmetic, so no field can
// round up to 60 or 1000: 3661.5 s becomes 3,661,500 ms and then 01:01:01,500.
std::string timestamp(double seconds) {
  const auto ms = static_cast<long long>(seconds * 1000 + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

OrderedJson token(const std::string& text, double from, double to, double p, double t_dtw) {
  OrderedJson t;
  t["text"] = text;
  t["timestamps"] = {{"from", timestamp(from)}, {"to", timestamp(to)}};
  // Offsets are cut down to the millisecond while the timestamps are rounded, so the two can
  // differ by one: 1.0006 s gives offset 1000 but 00:00:01,001.
  t["offsets"] = {{"from", static_cast<long long>(from * 1000)}, {"to", static_cast<long long>(to * 1000)}};
  t["id"] = 1000;
  t["p"] = p;
  t["t_dtw"] = t_dtw;
  return t;
}

// Segments of about twelve words; some words split in two tokens, some followed by punctuation.
std::string whisper_output(std::size_t words, std::mt19937& random) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  const double step = kSpeechSeconds / static_cast<double>(words);
  OrderedJson segments = OrderedJson::array();
  std::size_t word = 0;
  while (word < words) {
    OrderedJson tokens = OrderedJson::array();
    std::string text;
    const double segment_start = static_cast<double>(word) * step;
    // The marker tokens that open and close a segment have no length and are left out of the
    // segment's own text.
    tokens.push_back(token("[_BEG_]", segment_start, segment_start, 0.99, -1));
    // Both counters advance together, which is what ends the outer loop; the last segment is
    // shorter when the words do not divide by twelve.
    for (int i = 0; i < 12 && word < words; ++i, ++word) {
      const double from = static_cast<double>(word) * step;
      // A word fills 80% of its step. With 9,000 words a step is 0.4 s, so word 10 runs from 4.0
      // to 4.32 s and 0.08 s of silence follows.
      const double to = from + step * 0.8;
      const std::string spelled = " word" + std::to_string(word % 2500);
      if (chance(random) < 0.2) {
        // The word " word12" becomes " wor" and "d12". Only the first piece keeps the leading
        // space, and the two meet halfway through the word's time.
        tokens.push_back(token(spelled.substr(0, 4), from, from + step * 0.4, chance(random), -1));
        tokens.push_back(token(spelled.substr(4), from + step * 0.4, to, chance(random), -1));
      } else {
        tokens.push_back(token(spelled, from, to, chance(random), -1));
      }
      text += spelled;
      if (chance(random) < 0.1) {
        tokens.push_back(token(",", to, to, 0.9, -1));
        text += ",";
      }
    }
    // The inner loop has already moved to the next word, so this segment ends exactly where the
    // next one starts.
    const double segment_end = static_cast<double>(word) * step;
    tokens.push_back(token("[_TT_1500]", segment_end, segment_end, 0.99, -1));
    OrderedJson segment;
    segment["timestamps"] = {{"from", timestamp(segment_start)}, {"to", timestamp(segment_end)}};
    segment["text"] = text;
    segment["tokens"] = std::move(tokens);
    segments.push_back(std::move(segment));
  }
  OrderedJson document;
  document["result"] = {{"language", "en"}};
  document["transcription"] = std::move(segments);
  return document.dump(2);
}

int usage() {
  std::fprintf(stderr, "usage: zuvo_bench whisper-transcript [--words N] [--runs N]\n");
  return 2;
}

}  // namespace

int run_whisper_transcript(int argc, char** argv) {
  const auto flags = read_size_flags(argc, argv, kHourOfSpeech);
  if (!flags) return usage();
  const auto [words, runs] = *flags;

  // The fixed seed gives the same text on each run of the program, so timings can be compared.
  std::mt19937 random(2026);
  const std::string text = whisper_output(words, random);
  const auto root = std::filesystem::temp_directory_path() / ("zuvo-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  // The loader resolves the transcript's source; an empty file stands in for the video.
  std::ofstream(root / "talk.mp4").put('\0');

  std::vector<double> seconds;
  std::size_t loaded_words = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string name = "transcript-" + std::to_string(run) + ".json";
    // The clock covers parsing, building the document, writing it and loading it back; generating
    // the JSON text happened once, before the loop.
    const auto started = std::chrono::steady_clock::now();
    auto parsed = parse_json(text);
    if (!parsed.ok()) return std::fprintf(stderr, "%s\n", parsed.error().single_line().c_str()), 1;
    auto transcribed = parse_whisper_json(*parsed);
    if (!transcribed.ok()) return std::fprintf(stderr, "%s\n", transcribed.error().single_line().c_str()), 1;
    TranscriptResult result;
    result.timing_method = TimingMethod::whisper_token_timestamps;
    result.input_path = "talk.mp4";
    result.output_path = name;
    result.language = "en";
    result.text = std::move(transcribed->text);
    // The count has to be taken before the next line moves the words away.
    result.word_count = transcribed->words.size();
    result.words = std::move(transcribed->words);
    {
      // The inner scope closes the stream, so the whole document is flushed to the file before
      // load_transcript opens it.
      std::ofstream out(root / name, std::ios::binary);
      out << transcript_to_pretty_json(result);
    }
    auto loaded = load_transcript(root, name);
    const auto finished = std::chrono::steady_clock::now();
    if (!loaded.ok()) return std::fprintf(stderr, "%s\n", loaded.error().single_line().c_str()), 1;
    loaded_words = loaded->words.size();
    seconds.push_back(std::chrono::duration<double>(finished - started).count());
  }
  std::filesystem::remove_all(root);
  std::sort(seconds.begin(), seconds.end());
  // The flags guarantee at least one run, so the index is valid. An even number of runs takes the
  // slower of the middle two: index 2 of 4.
  const double median = seconds[seconds.size() / 2];
  std::printf("whisper-transcript: %.1f MB of whisper JSON, %zu words loaded, %d runs\n", text.size() / 1e6,
              loaded_words, runs);
  std::printf("  time: median %.3f s, best %.3f s, worst %.3f s\n", median, seconds.front(), seconds.back());
  // A median of 0.36 s would give 3600 / 0.36 = 10000x.
  std::printf("  real time factor: %.0fx (one hour of speech; target 10000x)\n", kSpeechSeconds / median);
  return 0;
}

}  // namespace zuvo::bench
