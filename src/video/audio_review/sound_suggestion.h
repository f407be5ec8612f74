// A suggested sound range for a person to review: the filler passes and the sound
// tagging each add theirs to one list. The same three fields as a review Candidate.
#pragma once

#include <string>

namespace zuvo {

struct SoundSuggestion {
  std::string evidence;
  double start_seconds = 0;
  double end_seconds = 0;

  bool operator==(const SoundSuggestion&) const = default;
};

}  // namespace zuvo
