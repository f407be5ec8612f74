// The speech-cleanup plan over an hour of generated speech: about 9,000 words,
// 3,000 short and 400 long silences, every policy switch on. Pure computation on
// one core; it should never rival the transcriptions it follows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "size_flags.h"
#include "video/cleanup_workflow/cleanup_plan.h"

namespace zuvo::bench {
namespace {

constexpr double kHourSeconds = 3600;
constexpr std::size_t kShortSilences = 3000;
constexpr std::size_t kLongSilences = 400;

CleanupPlanInput hour_of_speech(std::size_t word_count, std::mt19937& random) {
  CleanupPlanInput input;
  input.duration_seconds = kHourSeconds;
  input.crossfade_seconds = 0.12;
  input.retained_silence_seconds = 0.3;
  input.policy = {true, true, true, true};
  input.filler_keys = {"ah", "erm", "uh", "um", "umm"};
  input.filler_analysis = FillerNotRequested{};
  const char* vocabulary[] = {"so", "we", "think", "the", "video", "um", "and", "I", "cut", "uh", "this", "part"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(vocabulary) - 1);
  std::uniform_real_distribution<double> confidence(0.5, 1.0);
  const double slot = kHourSeconds / static_cast<double>(word_count);
  for (std::size_t i = 0; i < word_count; ++i) {
    TranscriptWord word;
    word.text = vocabulary[pick(random)];
    // Now and then a run repeats, as a retake would.
    if (i >= 2 && i % 97 == 0) word.text = input.words[i - 2].text;
    word.normalized = word.text;
    word.start_seconds = static_cast<double>(i) * slot;
    // One word in 300 is stretched over several slots, as a transcriber does over a cough.
    word.end_seconds = word.start_seconds + (i % 300 == 0 ? 3.2 : slot * 0.7);
    word.confidence = confidence(random);
    input.words.push_back(std::move(word));
  }
  const double short_step = kHourSeconds / kShortSilences;
  for (std::size_t i = 0; i < kShortSilences; ++i) {
    const double start = static_cast<double>(i) * short_step + 0.2;
    input.short_silences.push_back({start, start + 0.35, 0.35});
  }
  const double long_step = kHourSeconds / kLongSilences;
  for (std::size_t i = 0; i < kLongSilences; ++i) {
    const double start = static_cast<double>(i) * long_step + 1.0;
    // Pairs close together leave short islands between them.
    const double length = i % 2 == 0 ? 1.0 : 1.4;
    input.long_silences.push_back({start, start + length, length});
  }
  return input;
}

}  // namespace

int run_cleanup_plan(int argc, char** argv) {
  const auto flags = read_size_flags(argc, argv, kHourOfSpeech);
  if (!flags) {
    std::fprintf(stderr, "usage: zuvo_bench cleanup-plan [--words N] [--runs N]\n");
    return 2;
  }
  std::mt19937 random(2026);
  const CleanupPlanInput input = hour_of_speech(flags->words, random);
  std::vector<double> seconds;
  CleanupPlan plan;
  for (int run = 0; run < flags->runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    plan = build_cleanup_plan(input);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("cleanup-plan: %zu words, %zu short and %zu long silences, %d runs\n", input.words.size(),
              input.short_silences.size(), input.long_silences.size(), flags->runs);
  std::printf("  events %zu, removals %zu, kept ranges %zu\n", plan.detected_events.size(), plan.removals.size(),
              plan.kept_ranges.size());
  std::printf("  time: median %.3f s, best %.3f s, worst %.3f s\n", seconds[seconds.size() / 2], seconds.front(),
              seconds.back());
  return 0;
}

}  // namespace zuvo::bench
