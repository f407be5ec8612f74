#include "platform/executable_path.h"

#include <errno.h>
#include <unistd.h>

#include <string>

namespace zuvo::platform {

Result<std::filesystem::path> current_executable_path() {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return Error::from_errno(errno);
    // A full buffer may hold a cut name: grow and read again.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace zuvo::platform
