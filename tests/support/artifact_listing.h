// What a tool left in a workspace's artifacts folder, the process's own
// performance report left out.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace zuvo::testing {

inline std::set<std::string> artifact_names(const std::filesystem::path& artifacts_dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(artifacts_dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("zuvo-performance-")) names.insert(name);
  }
  return names;
}

// Every name in a folder.
inline std::set<std::string> file_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Writers' temporary files: any left behind after a call is a leak.
inline std::set<std::string> temporary_file_names(const std::filesystem::path& artifacts_dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(artifacts_dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".tmp")) names.insert(name);
  }
  return names;
}

}  // namespace zuvo::testing
