// The fade or transition length of the B-roll and transition renders, counted in frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/record.h"
#include "base/result.h"

namespace zuvo {

inline constexpr std::uint8_t kDefaultTransitionFrames = 8;
inline constexpr std::uint8_t kMinTransitionFrames = 2;
inline constexpr std::uint8_t kMaxTransitionFrames = 30;

// Absent counts as 8; outside 2..30 fails with "<field_name> must be between 2 and 30".
inline Result<std::uint8_t> effective_transition_frames(const std::optional<U8>& requested,
                                                        std::string_view field_name) {
  const std::uint8_t frames = requested ? requested->value : kDefaultTransitionFrames;
  if (frames < kMinTransitionFrames || frames > kMaxTransitionFrames) {
    return Error(std::string(field_name) + " must be between " + std::to_string(kMinTransitionFrames) + " and " +
                     std::to_string(kMaxTransitionFrames),
                 ErrorKind::invalid_input);
  }
  return frames;
}

}  // namespace zuvo
