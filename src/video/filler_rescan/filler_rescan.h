// The filler rescan: sources longer than 16 seconds are transcribed again with the filler
// prompt in overlapping 16-second contexts, and what the ordinary pass or two agreeing
// contexts hear beyond the whole-source primed pass is added for review only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "video/transcript/transcript_word.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kRescanContextSamples = 256000;
inline constexpr std::size_t kRescanContextStep = 128000;
inline constexpr std::string_view kRescanPolicy =
    "ordinary-only fillers or agreement across two overlapping primed contexts; review-only; baseline bounds unchanged";

struct RescanContext {
  std::size_t first_sample = 0;
  std::size_t end_sample = 0;
  std::size_t index = 0;

  bool operator==(const RescanContext&) const = default;
};

// A primed word of one context, on the source clock, its id "rescan-{k}-{id}".
struct RescanWord {
  std::size_t context = 0;
  TranscriptWord word;
};

struct FillerRescan {
  Json report;
  std::vector<TranscriptWord> added;
};

// None for 256000 samples or fewer; then every 128000 samples while a next one would
// still reach 128000 samples into the source.
std::vector<RescanContext> rescan_contexts(std::size_t sample_count);

// Overlapping, at most 0.15 s apart, or centres less than 0.3 s apart.
bool same_filler(const TranscriptWord& a, const TranscriptWord& b);

// A filler word inside [0, duration], 0.06 to 2 s long, confidence from 0.2 to 1.
bool usable_filler_word(const TranscriptWord& word, double duration_seconds);

// The context's taken words after the edge rule, moved to the source clock.
std::vector<RescanWord> context_rescan_words(const RescanContext& context, std::size_t sample_count,
                                             std::span<const TranscriptWord> context_words);

// What the ordinary pass and agreeing contexts add to the usable primed words, sorted
// stably by start (total order).
std::vector<TranscriptWord> merge_added_fillers(std::span<const TranscriptWord> primed_words,
                                                std::span<const TranscriptWord> ordinary_words,
                                                std::span<const RescanWord> rescan_words,
                                                double sample_duration_seconds);

// Writes "{stem}-rescan-{k}.wav" and transcribes it into "{stem}-rescan-{k}.json" per context.
// Copies its arguments into the task: make it, then await it.
Task<Result<FillerRescan>> run_filler_rescan(const EngineContext& context,
                                             std::shared_ptr<const std::vector<std::int16_t>> samples,
                                             std::string stem, std::vector<TranscriptWord> primed_words,
                                             std::vector<TranscriptWord> ordinary_words);

}  // namespace zuvo
