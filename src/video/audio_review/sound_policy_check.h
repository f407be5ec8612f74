// The limits the sound analysis puts on a request's `SoundPolicy` before any work.
#pragma once

#include <cstddef>

#include "base/result.h"
#include "video/audio_review/detection_settings.h"

namespace zuvo {

inline constexpr std::size_t kMaxSoundClasses = 4;
inline constexpr std::size_t kMaxUserRequestBytes = 4000;

// One to four classes, a non-blank request of at most 4000 bytes, no class twice; in that order.
Status check_sound_policy(const SoundPolicy& policy);

}  // namespace zuvo
