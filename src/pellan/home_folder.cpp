/*
 * Looks HOME up through the given environment and turns a missing or undecodable value into the
 * same error.
 */
#include "pellan/home_folder.h"

#include "base/text.h"

namespace zuvo::pellan {

Result<std::filesystem::path> checked_home(const EnvironmentLookup& environment) {
  const auto home = environment("HOME");
  if (!home || !is_valid_utf8(*home)) return Error("HOME unavailable", ErrorKind::not_found);
  return std::filesystem::path(*home);
}

}  // namespace zuvo::pellan
