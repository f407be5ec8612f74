#include "video/new_file_writer.h"

#include "platform/files.h"

namespace zuvo {

Status write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  auto file = platform::create_exclusive(path, 0666);
  if (!file.ok()) return std::move(file).error().context("could not create " + path.string());
  // From here on the file is ours, so a failure removes it.
  Status written = platform::write_all(file->get(), bytes);
  if (written.ok()) written = platform::full_flush(file->get());
  if (!written.ok()) {
    file->reset();
    (void)platform::remove_file(path);
    return std::move(written).error().context("could not write " + path.string());
  }
  return ok_status();
}

}  // namespace zuvo
