// Writes a whole new file that nothing else may already occupy.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zuvo {

// Creates `path` exclusively (mode 0666 under the umask), writes `bytes`, flushes them to
// storage, and removes the file again on any failure after creating it. An existing
// entry at `path` is an already-exists error and is left alone.
Status write_new_file_synced(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zuvo
