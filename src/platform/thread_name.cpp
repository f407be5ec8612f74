#include "platform/thread_name.h"

#include <pthread.h>

#include <string>

namespace zuvo::platform {

void set_current_thread_name(std::string_view name) {
  const std::string cut(name.substr(0, kThreadNameMaxBytes));
  // A name is a debugging aid; a refusal changes nothing the engine relies on.
  (void)::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace zuvo::platform
