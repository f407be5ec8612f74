// The checks of a cut's request that the keep-range render alone makes: the output's
// container from its name, and the audio fades.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace zuvo {

inline constexpr std::uint16_t kMaxAudioFadeMs = 200;

enum class CutContainer : std::uint8_t { mp4, mov, m4a };

// "mp4", "mov" or "m4a" from the name's extension in any case, else
// "cut output_name must end with .mp4, .mov or .m4a".
Result<CutContainer> cut_output_container(std::string_view output_name);
// The extension new_artifact_path expects.
std::string_view container_extension(CutContainer container);

// "audio_fade_ms must be between 0 and 200" above 200.
Status check_audio_fade_ms(std::uint16_t audio_fade_ms);

}  // namespace zuvo
