// Whether a filler span stands out acoustically: loud inside, quiet at both edges and
// free of other words, so cutting it cannot clip its neighbours.
#pragma once

#include <cstdint>
#include <span>

#include "video/transcript/transcript_word.h"

namespace zuvo {

// `first_pass` and `second_pass` are the words of the two transcriptions of the source;
// `samples` its 16 kHz speech audio; [start, end) the span in seconds.
bool isolated_energy_island(std::span<const TranscriptWord> first_pass, std::span<const TranscriptWord> second_pass,
                            std::span<const std::int16_t> samples, double start, double end);

}  // namespace zuvo
