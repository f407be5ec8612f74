// The SHA-256 stamp that binds records to the exact bytes of a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"

namespace zuvo {

// 64 lowercase hexadecimal digits; the file is streamed in 65,536-byte blocks.
Result<std::string> sha256_file(const std::filesystem::path& path);

// The same, read a block at a time on a strand of its own, so the caller's strand stays free
// for the rest of its request while a large file is read, and a cancellation of the caller
// stops it between blocks (kind `cancelled`).
Task<Result<std::string>> sha256_file_off_strand(std::filesystem::path path);

// The same digest form for bytes held in memory.
Result<std::string> sha256_hex(std::string_view bytes);

}  // namespace zuvo
