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
#include "video/ffmpeg/input_seek.h"
#include "video/media/media_info.h"

namespace zuvo {

struct EngineContext;

// "inhale-1", "inhale-2", ... whatever the sound.
std::string review_event_id(std::size_t number);

// About 3 s around the candidate, longer for long candidates, inside [0, duration].
// Comparisons ignore a NaN operand.
ClipRange audition_context_window(const Candidate& candidate, double duration_seconds);

// The FFmpeg arguments that cut `window` of the source's sound into a 24-bit PCM WAV,
// reading the source from `seek` on.
std::vector<std::string> audition_sample_args(const std::filesystem::path& source, const ClipRange& window,
                                              const std::filesystem::path& output, InputSeek seek = {});

struct AuditionSource {
  // The resolved source video and its probe, which gives its duration and where a sample
  // may seek (input_seek.h).
  std::filesystem::path file;
  MediaInfo media;
  // The review document's output name: samples are "{stem}-{id}.wav" beside it.
  std::string review_output_name;
};

// Cuts one sample per candidate, side by side (one FFmpeg run per core at most), each
// reading the source from near its window, and gives their pending events in candidate
// order. Samples appear under their names in that order, as if cut one after another: a
// failure (a taken name, a failed cut) gives its error with the samples before it kept and
// none after it.
Task<Result<std::vector<Event>>> cut_audition_samples(const EngineContext& context, AuditionSource source,
                                                      std::vector<Candidate> candidates);

}  // namespace zuvo
