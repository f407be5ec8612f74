// The SHA-256 stamp that binds records to the exact bytes of a file.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"

namespace zuvo {

// 64 lowercase hexadecimal digits; the file is streamed in 65,536-byte blocks. A stop
// request ends it between blocks with a cancellation.
Result<std::string> sha256_file(const std::filesystem::path& path, std::stop_token stop = {});

// The same on a thread of its own, so the task can wait for a child beside it.
Task<Result<std::string>> sha256_file_beside(std::filesystem::path path);

// The same digest form for bytes held in memory.
Result<std::string> sha256_hex(std::string_view bytes);

}  // namespace zuvo
