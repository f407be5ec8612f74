/*
 * Makes one new folder and treats an existing directory as a failure.
 */
#include "captions/caption_folder.h"

#include <string>
#include <system_error>

#include "base/text.h"

namespace zuvo {

Status create_caption_folder(const std::filesystem::path& folder, std::string_view what) {
  std::error_code error;
  // False without an error means the directory was already there; the parent must exist.
  if (!std::filesystem::create_directory(folder, error)) {
    if (error) return Error::from_error_code(error).context("could not create " + display_path(folder));
    return Error(std::string(what) + " already exists: " + display_path(folder), ErrorKind::already_exists);
  }
  return ok_status();
}

}  // namespace zuvo
