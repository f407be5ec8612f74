/*
 * Maps an output name to one of three containers by its extension alone, maps a container back to
 * its extension, and bounds the audio fade; refusals are returned as invalid input.
 */
#include "video/keep_range/cut_request_checks.h"

#include <string>

#include "base/text.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {

Result<CutContainer> cut_output_container(std::string_view output_name) {
  const auto extension = path_extension(output_name);
  // A name without an extension gets the same error as one with an unsupported extension.
  if (extension) {
    if (equals_ignore_ascii_case(*extension, "mp4")) return CutContainer::mp4;
    if (equals_ignore_ascii_case(*extension, "mov")) return CutContainer::mov;
    if (equals_ignore_ascii_case(*extension, "m4a")) return CutContainer::m4a;
  }
  return Error("cut output_name must end with .mp4, .mov or .m4a", ErrorKind::invalid_input);
}

std::string_view container_extension(CutContainer container) {
  switch (container) {
    case CutContainer::mp4: return "mp4";
    case CutContainer::mov: return "mov";
    case CutContainer::m4a: return "m4a";
  }
  // Reached only by a value outside the enumerators, since the switch returns for all three.
  return "mp4";
}

Status check_audio_fade_ms(std::uint16_t audio_fade_ms) {
  if (audio_fade_ms > kMaxAudioFadeMs) {
    return Error("audio_fade_ms must be between 0 and " + std::to_string(kMaxAudioFadeMs), ErrorKind::invalid_input);
  }
  return {};
}

}  // namespace zuvo
