// The guarded install of an update through Sparkle: refused while any engine
// runs, only with the pinned Sparkle, with the unverified-outcome marker on
// disk before Sparkle touches the bundle, and the marker cleared only when the
// new bundle is verified or a failure verifiably left the old app intact.
#pragma once

#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "pellan/setup_services.h"

namespace zuvo::pellan {

// Sparkle's two failures that leave the old bundle in place.
inline constexpr std::string_view kSparkleError2001Prefix =
    "Error: Update has failed due to error 2001 (SUSparkleErrorDomain). ";
inline constexpr std::string_view kSparkleError4005Line =
    "Error: Update has failed due to error 4005 (SUSparkleErrorDomain). The update is improperly signed and could "
    "not be validated. Please try again later or contact the app developer.";

// A larger install log is not read, and so shows no safe failure.
inline constexpr std::size_t kInstallLogReadLimit = 16 * 1024 * 1024;

// The install log as text: its bytes, which must be valid UTF-8.
Result<std::string> read_install_log(const std::filesystem::path& path);

// True only for a log that was read and has exactly one line beginning with
// "Error:", which begins with the 2001 prefix or is exactly the 4005 line.
bool sparkle_log_shows_safe_failure(const Result<std::string>& log_text);

// Installs the update Sparkle offers for `app` (canonical). Succeeds only when
// the new bundle is verified; otherwise the error says what the user must do.
// The installer-readiness lines go to `readiness_lines`.
Task<Status> install_update(SetupServices services, std::filesystem::path app, std::filesystem::path home,
                            std::ostream& readiness_lines = std::cout);

}  // namespace zuvo::pellan
