#include "video/workspace/new_file_writer.h"

#include "platform/files.h"

namespace zuvo {

Status write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  // A failed creation removes nothing: whatever blocked it is not ours.
  auto file = ZUVO_TRY(platform::create_exclusive(path, 0666));
  Status written = platform::write_all(file.get(), bytes);
  if (written.ok()) written = platform::full_flush(file.get());
  if (!written.ok()) {
    file.reset();
    (void)platform::remove_file(path);
    return written;
  }
  return ok_status();
}

}  // namespace zuvo
