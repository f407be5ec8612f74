/*
 * Refuses a policy at the first limit it breaks, so the caller gets one message at a time.
 */
#include "video/audio_review/sound_policy_check.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace zuvo {

Status check_sound_policy(const SoundPolicy& policy) {
  const auto& classes = policy.review_sounds;
  if (classes.empty() || classes.size() > kMaxSoundClasses) {
    return refusal("request one or more sound classes; absent classes remain retained");
  }
  if (is_blank(policy.user_request) || policy.user_request.size() > kMaxUserRequestBytes) {
    return refusal("record a nonempty user request (up to 4000 bytes)");
  }
  // Compares each class with those after it, so breath, cough, breath fails at the first element.
  // The size limit above keeps this pairwise scan short.
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (std::find(std::next(it), classes.end(), *it) != classes.end()) return refusal("duplicate sound class");
  }
  return {};
}

}  // namespace zuvo
