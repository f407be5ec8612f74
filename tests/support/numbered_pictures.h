// Clips whose every picture shows its own number, so that each picture of an output can be
// traced back to the source picture it shows: eleven upright bars across the picture, bar b
// (from the left) white where bit b of the number is set and black where it is not.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/gray_frames.h"
#include "support/media_fixtures.h"

namespace zuvo::testing {

// Three seconds of 160x90 pictures at `rate` ("30", "30000/1001"), numbered from
// `first_number` (below 1024), over a tone, H.264 + AAC, in the container of `file_name`.
FixtureRecipe numbered_clip(std::string file_name, std::string rate, int first_number = 0);

// Each picture's number; none where the picture shows none cleanly (a blend of two).
std::vector<std::optional<int>> picture_numbers(const GrayFrames& frames);

}  // namespace zuvo::testing
