// A private folder for one test, removed with its contents afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zuvo::testing {

class TempWorkspace {
 public:
  TempWorkspace();
  ~TempWorkspace();
  TempWorkspace(const TempWorkspace&) = delete;
  TempWorkspace& operator=(const TempWorkspace&) = delete;

  // The canonical path of the folder.
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(std::string_view relative) const { return root_ / relative; }

  // Writes `content` to `relative`, creating parent folders.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;

 private:
  std::filesystem::path root_;
};

// Writes `content` to `path`, creating parent folders.
std::filesystem::path write_file(const std::filesystem::path& path, std::string_view content);
std::string read_file(const std::filesystem::path& path);

}  // namespace zuvo::testing
