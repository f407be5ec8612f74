// What the review server looks up in a session folder on each request: existence only,
// following links (other processes write these files at any time).
#pragma once

#include <filesystem>
#include <string_view>

namespace zuvo {

// Whether `name` exists in `session_folder`; an entry that cannot be examined counts as absent.
bool session_file_present(const std::filesystem::path& session_folder, std::string_view name);

// The session holds submitted.json.
bool is_review_submitted(const std::filesystem::path& session_folder);

}  // namespace zuvo
