// Names the calling thread, as debuggers and /proc/<pid>/task/<tid>/comm show it.
#pragma once

#include <cstddef>
#include <string_view>

namespace zuvo::platform {

// Linux keeps at most this many bytes of a thread's name.
inline constexpr std::size_t kThreadNameMaxBytes = 15;

// Longer names are cut to kThreadNameMaxBytes bytes. Naming is best effort.
void set_current_thread_name(std::string_view name);

}  // namespace zuvo::platform
