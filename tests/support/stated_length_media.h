// Clips whose header states another length than they hold, as damaged downloads, broken
// remuxes and hostile files have it: 4 s of 30 fps pictures over a tone that is silent from
// 2 to 3 s, with the length their container's header states rewritten in its bytes.
#pragma once

#include <string>

#include "support/media_fixtures.h"

namespace zuvo::testing {

enum class StatedLength {
  mp4_longer,        // H.264 + AAC; the movie header states 1e9 s
  mp4_shorter,       // the movie, track and media headers state 1 s
  matroska_longer,   // H.264 + AAC; the Segment Duration states 1e9 s
  matroska_shorter,  // the Segment Duration states 1 s
  avi_longer,        // Motion JPEG + PCM; the frame counts state 2^32 - 1 pictures, 1.4e8 s
};

// How long the clips' pictures last; their sound ends within a few milliseconds of it.
inline constexpr double kStatedLengthContentSeconds = 4;

// The file's name ("mp4_longer.mp4") and the recipe that makes it.
FixtureRecipe stated_length_clip(StatedLength kind);

// "mp4_longer", as the table rows name it.
std::string stated_length_name(StatedLength kind);

}  // namespace zuvo::testing
