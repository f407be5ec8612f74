// Deterministic 16 kHz sample arrays for the comparison and island tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/transcript/transcript_word.h"
#include "video/transcript/word_keys.h"

namespace zuvo::testing {

// Loud noise-like samples in -amplitude..amplitude, the same for the same seed.
inline std::vector<std::int16_t> noise_samples(std::size_t count, std::uint32_t seed, int amplitude = 8000) {
  std::vector<std::int16_t> samples(count);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<std::int16_t>(static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude);
  }
  return samples;
}

// Samples [from, to) of `samples` appended to `out`.
inline void append_samples(std::vector<std::int16_t>& out, const std::vector<std::int16_t>& samples,
                           std::size_t from, std::size_t to) {
  out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(from),
             samples.begin() + static_cast<std::ptrdiff_t>(to));
}

inline TranscriptWord spoken_word(std::string id, std::string text, double start, double end) {
  TranscriptWord word;
  word.id = std::move(id);
  word.normalized = normalize_word_key(text);
  word.text = std::move(text);
  word.start_seconds = start;
  word.end_seconds = end;
  return word;
}

}  // namespace zuvo::testing
