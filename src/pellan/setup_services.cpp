#include "pellan/setup_services.h"

#include "platform/executable_path.h"
#include "platform/files.h"

namespace zuvo::pellan {

SetupServices product_setup_services() {
  SetupServices services;
  services.programs = built_in_system_programs();
  services.canonical_executable = []() -> Result<std::filesystem::path> {
    const auto executable = ZUVO_TRY(platform::current_executable_path());
    return platform::canonical_path(executable);
  };
  return services;
}

}  // namespace zuvo::pellan
