// The process environment as a lookup, so start-up code can be handed a fixed
// one instead of reading (and tests mutating) the real process environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo {

// The variable's raw bytes, or none when it is absent. An empty value is present.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

EnvironmentLookup process_environment();

// The value in double quotes with escapes: `"`, `\` and control characters
// escaped, bytes that are not valid UTF-8 as \xHH.
std::string quote_os_string(std::string_view bytes);

}  // namespace zuvo
