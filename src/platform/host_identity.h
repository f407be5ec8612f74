// The operating system and processor architecture the engine runs on, as the
// performance report states them.
#pragma once

#include <string>
#include <string_view>

namespace zuvo::platform {

// "linux" on this layer.
std::string_view operating_system_name();

// The machine's architecture as uname(2) names it, for example "x86_64" or
// "aarch64"; "unknown" if the system will not say.
std::string machine_architecture();

}  // namespace zuvo::platform
