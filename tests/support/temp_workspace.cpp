/*
 * Gives a test its own folder under the system's temporary directory and removes it on
 * destruction. The free functions write and read whole files as bytes, and throw when a file
 * cannot be opened.
 */
#include "support/temp_workspace.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zuvo::testing {

TempWorkspace::TempWorkspace() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zuvo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolves links in the temporary path, so root() compares equal to other canonical paths.
  root_ = std::filesystem::canonical(pattern);
}

TempWorkspace::~TempWorkspace() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; give them back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so without the second test a link could change the permissions
    // of a folder outside the workspace.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      // This has to happen on the visit, before the next increment opens the folder to descend
      // into it.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TempWorkspace::write(std::string_view relative, std::string_view content) const {
  return write_file(root_ / relative, content);
}

std::filesystem::path write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace zuvo::testing
