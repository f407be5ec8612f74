// Copies of the running `pellan` that update workers run from, because an
// install replaces the bundle that holds the program that was started. A copy
// is closed before anyone starts it: a file still open for writing cannot be
// executed.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace zuvo::pellan {

// Creates `target` exclusively with the contents and permission bits of `source`.
// A copy this call could not finish is removed again.
Status copy_executable_new(const std::filesystem::path& source, const std::filesystem::path& target);

// Puts a flushed copy of `source` at `target` through a temporary file beside it
// and a rename over what was there: a program still running from the old copy
// keeps its file and is not disturbed.
Status copy_executable_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace zuvo::pellan
