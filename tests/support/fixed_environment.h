// A fixed environment for code that takes an EnvironmentLookup, so tests never
// touch the process environment that parallel tests share.
#pragma once

#include <map>
#include <string>

#include "main/environment.h"

namespace zuvo::testing {

inline EnvironmentLookup fixed_environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace zuvo::testing
