// Writes a whole new file that nothing else may already occupy.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zuvo {

// Creates `path` exclusively (mode 0666 under the umask), writes `bytes`, flushes them to
// storage, and removes the file again when writing or flushing fails. An existing entry
// at `path`, a dangling link included, is an already-exists error and is left alone.
// Errors are the file system's own; callers add their context.
Status write_new_file_synced(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zuvo
