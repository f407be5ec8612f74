// The audition samples of a review: one short WAV per candidate, cut from the
// source with context around it, written beside the review document so that a
// listener can judge each candidate.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/audio_review/review_events.h"

namespace zuvo {

struct EngineContext;

// "inhale-1", "inhale-2", ... whatever the sound.
std::string review_event_id(std::size_t number);

// About 3 s around the candidate, longer for long candidates, inside [0, duration].
// Comparisons ignore a NaN operand.
ClipRange audition_context_window(const Candidate& candidate, double duration_seconds);

// The FFmpeg arguments that cut `window` of the source's sound into a 24-bit PCM WAV.
std::vector<std::string> audition_sample_args(const std::filesystem::path& source, const ClipRange& window,
                                              const std::filesystem::path& output);

struct AuditionRequest {
  // The resolved source video and its probed duration.
  std::filesystem::path source;
  double duration_seconds = 0;
  // The review document's output name: samples are "{stem}-{id}.wav" beside it.
  std::string review_output_name;
  Candidate candidate;
  // 1-based, in candidate order.
  std::size_t number = 1;
};

// Cuts one sample under a new artifact name and gives its pending event. A taken
// name refuses like any taken artifact; the sample stays once cut.
Task<Result<Event>> cut_audition_sample(const EngineContext& context, AuditionRequest request);

}  // namespace zuvo
