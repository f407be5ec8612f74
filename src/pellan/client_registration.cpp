#include "pellan/client_registration.h"

#include <string>

#include "pellan/not_available.h"

namespace zuvo::pellan {

Task<Status> run_connection_flow(SetupRun, ClientChoice choice, std::filesystem::path) {
  co_return not_available_yet("registering " + std::string(client_choice_label(choice)));
}

}  // namespace zuvo::pellan
