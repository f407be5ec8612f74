// Sparkle's command-line tool, shipped inside the app bundle: where it lies,
// its probe and install command lines, and one run of it with both outputs
// going to an updater log. Its own behaviour (feed, archive checks, the swap of
// the bundle) is Sparkle's; pellan relies on its exit status and log lines.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/workspace/temp_files.h"

namespace zuvo::pellan {

inline constexpr std::string_view kSparkleToolUnderApp = "Contents/Helpers/sparkle.app/Contents/MacOS/sparkle";
inline constexpr std::string_view kSparkleInfoPlistUnderApp =
    "Contents/Helpers/sparkle.app/Contents/Frameworks/Sparkle.framework/Resources/Info.plist";
// The only Sparkle whose installer behaviour the install was checked against.
inline constexpr std::string_view kPinnedSparkleVersion = "2.10.0";

std::vector<std::string> sparkle_probe_args(const std::filesystem::path& app, const std::string& feed_url);
std::vector<std::string> sparkle_install_args(const std::filesystem::path& app, const std::string& feed_url);

// Runs the app's Sparkle tool with `args`, standard input from /dev/null and both
// outputs appended to the open `log`, and waits for it. Only a failed start is an error.
Task<Result<platform::ChildExit>> run_sparkle(std::filesystem::path app, std::vector<std::string> args, int log);

// A new, kept "{prefix}XXXXXX.log" in the state folder.
Result<KeptFile> create_updater_log(const std::filesystem::path& state, const std::string& prefix);

// How messages write an exit: "Some(N)" for a status, "None" for a signal.
std::string exit_status_text(const platform::ChildExit& exit);

}  // namespace zuvo::pellan
