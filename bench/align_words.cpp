// Aligns the words of two hour-long transcripts, as a speech cleanup compares a
// source transcript with the transcript of its render: time, cells per second
// and the extra heap the alignment needed at its peak. Runs on the calling thread.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "heap_meter.h"
#include "size_flags.h"
#include "video/transcript/word_alignment.h"

namespace zuvo::bench {
namespace {

constexpr std::size_t kVocabulary = 2500;

// Word frequencies of speech follow Zipf's law: a few keys ("the", "and", "um")
// recur hundreds of times, which is what makes alignments ambiguous.
std::vector<std::string> spoken_words(std::size_t count, std::mt19937& random) {
  std::vector<double> weights(kVocabulary);
  for (std::size_t rank = 0; rank < kVocabulary; ++rank) weights[rank] = 1.0 / std::pow(rank + 1.0, 1.07);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::vector<std::string> words;
  words.reserve(count);
  for (std::size_t i = 0; i < count; ++i) words.push_back("word" + std::to_string(pick(random)));
  return words;
}

// The render's transcript: some words cut (fillers, false starts), some heard
// differently, a few extra.
std::vector<std::string> render_words(const std::vector<std::string>& source, std::mt19937& random) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::vector<std::string> out;
  out.reserve(source.size());
  for (const auto& word : source) {
    const double roll = chance(random);
    if (roll < 0.06) continue;
    if (roll < 0.10) {
      out.push_back("misheard" + std::to_string(out.size()));
      continue;
    }
    out.push_back(word);
    if (roll > 0.98) out.push_back("word" + std::to_string(out.size() % kVocabulary));
  }
  // Keep both sequences the same length, as the benchmark states.
  while (out.size() < source.size()) out.push_back("tail" + std::to_string(out.size()));
  out.resize(source.size());
  return out;
}

long max_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int run_align_words(int argc, char** argv) {
  const auto flags = read_size_flags(argc, argv, kHourOfSpeech);
  if (!flags) {
    std::fprintf(stderr, "usage: zuvo_bench align-words [--words N] [--runs N]\n");
    return 2;
  }
  const auto [words, runs] = *flags;

  std::mt19937 random(2026);
  const auto source = spoken_words(words, random);
  const auto rendered = render_words(source, random);
  const std::vector<std::string_view> first(source.begin(), source.end());
  const std::vector<std::string_view> second(rendered.begin(), rendered.end());

  std::vector<double> seconds;
  std::size_t extra_peak_bytes = 0;
  std::size_t matched = 0;
  const long rss_before_kib = max_rss_kib();
  for (int run = 0; run < runs; ++run) {
    heap_reset_peak();
    const std::size_t live_before = heap_live_bytes();
    const auto started = std::chrono::steady_clock::now();
    const auto mask = align_word_sequences(first, second);
    const auto finished = std::chrono::steady_clock::now();
    extra_peak_bytes = std::max(extra_peak_bytes, heap_peak_bytes() - live_before);
    matched = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
    seconds.push_back(std::chrono::duration<double>(finished - started).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  const double cells = static_cast<double>(first.size()) * static_cast<double>(second.size());

  std::printf("align-words: %zu x %zu words, %zu matched, %d runs\n", first.size(), second.size(), matched, runs);
  std::printf("  time: median %.3f s, best %.3f s, worst %.3f s\n", median, seconds.front(), seconds.back());
  std::printf("  cells per second: %.3g (median run)\n", cells / median);
  std::printf("  extra heap at peak: %.2f MB (full table would need %.0f MB)\n", extra_peak_bytes / 1e6,
              (first.size() + 1.0) * (second.size() + 1.0) * 8 / 1e6);
  std::printf("  process peak RSS: %.2f MB (%.2f MB before the runs)\n", max_rss_kib() / 1024.0,
              rss_before_kib / 1024.0);
  return 0;
}

}  // namespace zuvo::bench
