// The two fixed texts the engine hands the assistant, built into the program.
#pragma once

#include <string_view>

namespace zuvo {

// Sent as the instructions of the server identity at "initialize".
std::string_view instructions_text();
// Returned whole by `video_get_editing_guidance`.
std::string_view editing_guidance_text();

}  // namespace zuvo
