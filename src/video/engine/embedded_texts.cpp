/*
 * Hands out the engine's two fixed texts as views of assets embedded in the program.
 */
#include "video/engine/embedded_texts.h"

#include "base/embedded.h"

namespace zuvo {

std::string_view instructions_text() { return embedded::asset_instructions_md(); }
std::string_view editing_guidance_text() { return embedded::asset_editing_guidance_md(); }

}  // namespace zuvo
