// The fixed facts the performance report states once: FFmpeg's version, the
// chip and memory size from sysctl, and the engine executable's digest. Every
// failure leaves its fact null; none stops start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "video/engine/tool_discovery.h"
#include "video/performance/performance_records.h"

namespace zuvo {

// The third white-space-separated word of "ffmpeg -version" ("ffmpeg version N ...").
std::optional<std::string> ffmpeg_version_from_output(std::string_view stdout_bytes);

// An unsigned 64-bit decimal: an optional "+", then only the digits 0 to 9,
// without overflow; anything else is none.
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text);

// The version from FFmpeg's required-tool check, which start-up runs once for both; none
// when the check failed.
std::optional<std::string> ffmpeg_version_from_check(const CheckedToolOutput& checked);

// Runs `sysctl -n <key>` and gives its trimmed standard output, or none when
// it cannot start or does not succeed.
Task<std::optional<std::string>> run_sysctl(std::filesystem::path sysctl_program, std::string key);

struct BinaryStamp {
  std::optional<std::string> sha256;
  std::optional<BinaryHashUnavailable> unavailable;
};

// The SHA-256 of the executable, or which step failed: locating it or reading it.
BinaryStamp stamp_engine_binary(const Result<std::filesystem::path>& executable);

// Everything start-up learns for the report from outside the process.
struct ReportFacts {
  std::optional<std::string> ffmpeg_version;
  BinaryStamp binary;
  std::optional<std::string> chip;
  std::optional<std::uint64_t> memory_bytes;
};

// Where the host's facts come from: sysctl and the running executable.
struct HostFactSources {
  std::filesystem::path sysctl_program;
  Result<std::filesystem::path> executable;
};

// The two sysctl values and the executable's digest, side by side: the two children start
// first and the digest is taken while they run. FFmpeg's version is left none. Never
// fails. Cancelled, it kills and reaps its children.
Task<ReportFacts> gather_host_facts(HostFactSources sources);

}  // namespace zuvo
