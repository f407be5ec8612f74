// What the installer reads of an app bundle through macOS's own programs:
// property-list values through PlistBuddy, and the code signature and its
// identity through codesign. Both come from the program table.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "pellan/system_programs.h"

namespace zuvo::pellan {

inline constexpr std::string_view kAppInfoPlistUnderApp = "Contents/Info.plist";

// `PlistBuddy -c "Print :KEY" PATH`, trimmed. A non-zero exit fails with
// "Cannot read updater metadata KEY at PATH"; the output must be UTF-8.
Task<Result<std::string>> read_plist_value(SystemPrograms programs, std::filesystem::path plist, std::string key);

// CFBundleIdentifier of the app's Contents/Info.plist.
Task<Result<std::string>> read_bundle_identifier(SystemPrograms programs, std::filesystem::path app);

// `codesign --verify --deep --strict APP`: whether the exit status was 0.
Task<Result<bool>> app_signature_verifies(SystemPrograms programs, std::filesystem::path app);

// The first line of `codesign --display --verbose=4 APP`'s standard error that
// begins with "CDHash=", after the signature verified ("App signature failed
// verification", "Cannot read app signature identity", "Missing sealed app
// code-directory hash").
Task<Result<std::string>> read_app_signature(SystemPrograms programs, std::filesystem::path app);

// The identity line in codesign's standard error: decoded with invalid bytes
// replaced, split into lines, the first that begins with "CDHash=".
Result<std::string> app_identity_line(std::string_view codesign_stderr);

// Whether a second reading succeeded and gives the same identity line.
bool same_app_identity(const Result<std::string>& second, const std::string& before);

}  // namespace zuvo::pellan
