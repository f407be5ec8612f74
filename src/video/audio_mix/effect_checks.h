// The checks every requested sound effect passes before a render mixes it:
// count, source audio, window and gain, workspace path, file kind and length.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "video/args/audio_effect.h"
#include "video/engine/engine_context.h"
#include "video/media/media_info.h"

namespace zuvo {

inline constexpr std::size_t kMaxAudioEffects = 16;
inline constexpr double kMinEffectGainDb = -60;
inline constexpr double kMaxEffectGainDb = 0;
// An effect file may be this much shorter than its window: container
// durations are rounded.
inline constexpr double kEffectLengthToleranceSeconds = 0.001;

// Finite window with 0 <= start < end <= the source's duration, and a finite
// gain within -60..0 dB.
Status check_effect_window(const AudioEffect& effect, double source_duration_seconds);

// mp3, wav, m4a, aac or flac, without regard to ASCII case.
bool is_effect_file_extension(const std::filesystem::path& path);

// The resolved absolute effect files, in request order; the first failing
// check ends it. Copies what it uses into the task it returns.
Task<Result<std::vector<std::filesystem::path>>> validate_audio_effects(const EngineContext& context,
                                                                         const std::vector<AudioEffect>& effects,
                                                                         const MediaInfo& source);

}  // namespace zuvo
