// A client's configuration file: read without following a link, and replaced
// only through a backup of what was there, a flushed replacement and a rename,
// and not at all when the file changed while setup ran.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvo::pellan {

// The file's bytes, or none for a missing file (an empty file gives ""). A
// symbolic link is refused: the file it points to belongs to someone else.
Result<std::optional<std::string>> read_client_config(const std::filesystem::path& path);

// Called once the replacement is flushed and before the configuration is read
// again; tests change the configuration here.
using BeforeReread = std::function<void()>;

// Replaces `path` by `content` and one line feed. `original` is what setup read
// at its start (none: the file was missing); an existing file is first copied
// to "config-before-zuvo-XXXXXX.backup" beside it, announced on standard error.
Status write_config_with_backup(const std::filesystem::path& path, const std::optional<std::string>& original,
                                std::string_view content, const BeforeReread& before_reread = {});

// Creates `folder` and its missing parents (0777 under the umask).
Status create_folder_with_parents(const std::filesystem::path& folder);

}  // namespace zuvo::pellan
