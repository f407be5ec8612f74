// The FFmpeg filter graph that lays sound effects under a video's own audio.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "video/args/audio_effect.h"

namespace zuvo {

inline constexpr std::string_view kMixedAudioLabel = "[mixed_audio]";
// Effects are resampled to this rate, so their delays count its samples.
inline constexpr int kEffectSampleRate = 48000;
// Longest edge fade of an effect; shorter windows fade over half their length.
inline constexpr double kMaxEffectFadeSeconds = 0.005;

// One chain per effect (trimmed to its window, gained, faded, delayed to its
// start), then the mix with input 0's first audio stream, ending in
// "[mixed_audio]". Effect k is FFmpeg input `first_effect_input` + k.
std::string effects_mix_graph(const std::vector<AudioEffect>& effects, std::size_t first_effect_input);

}  // namespace zuvo
