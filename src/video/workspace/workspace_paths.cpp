/*
 * Decides which paths a caller may use and how they are shown, by splitting paths into components
 * and comparing those rather than raw text. An input path is first checked as text, then resolved
 * through links and compared with the root, so both a written ".." and a link leading outside are
 * refused. An output name is held to other rules: it must be one plain file name, with the wanted
 * extension, that is not yet taken in the artifacts folder.
 */
#include "video/workspace/workspace_paths.h"

#include <array>
#include <vector>

#include "base/text.h"
#include "platform/files.h"

namespace zuvo {
namespace {

constexpr std::array<std::string_view, 8> kVideoExtensions = {"mp4", "mov", "m4v", "mkv",
                                                               "avi", "mpg", "mpeg", "webm"};

// Components in the usual way: repeated and trailing separators count for
// nothing, a "." after the first component is dropped, a leading "/" is one.
std::vector<std::string_view> path_components(std::string_view path) {
  // The pieces are views into `path`, so its text must outlive them. "./a//b/./" gives ".", "a"
  // and "b", while "/./a" gives "/" and "a".
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.push_back("/");
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const auto slash = path.find('/', pos);
    const auto piece = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (!piece.empty() && !(piece == "." && !(out.empty() && pos == 0))) out.push_back(piece);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
  return out;
}

std::optional<std::string_view> final_component(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty()) return std::nullopt;
  const std::string_view last = parts.back();
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return last;
}

// The root must be a prefix of the path, component by component.
std::optional<std::vector<std::string_view>> strip_root(const std::filesystem::path& root,
                                                        const std::filesystem::path& path) {
  const auto root_parts = path_components(root.native());
  auto parts = path_components(path.native());
  if (parts.size() < root_parts.size()) return std::nullopt;
  // Whole components are compared, so "/work" is no prefix of "/workshop". A path equal to the
  // root leaves an empty list, which still counts as a match.
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (parts[i] != root_parts[i]) return std::nullopt;
  }
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(root_parts.size()));
  return parts;
}

bool is_safe_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

}  // namespace

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = final_component(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

Status check_relative_path(std::string_view path) {
  if (is_blank(path)) return Error("path must not be empty", ErrorKind::invalid_input);
  if (path.starts_with('/')) {
    return Error("path must be relative to the configured workspace root", ErrorKind::invalid_input);
  }
  // Only a whole ".." component is refused: "a/../b" fails although it would stay inside, while
  // "a..b" passes.
  for (const auto part : path_components(path)) {
    if (part == "..") return Error("path traversal is not allowed", ErrorKind::invalid_input);
  }
  return {};
}

Result<std::filesystem::path> resolve_in_workspace(const std::filesystem::path& root, std::string_view path) {
  // This must come first: joining an absolute path to `root` with / would discard the root.
  ZUVO_TRY(check_relative_path(path));
  auto canonical = platform::canonical_path(root / std::filesystem::path(path));
  if (!canonical.ok()) {
    return std::move(canonical).error().context("path does not exist: " + std::string(path));
  }
  // The canonical path has its links resolved, so `root` must be canonical too, or paths inside it
  // would look like escapes.
  if (!strip_root(root, *canonical)) {
    return Error("path escapes the configured workspace root: " + std::string(path), ErrorKind::invalid_input);
  }
  return std::move(canonical).value();
}

Result<std::filesystem::path> resolve_video_input(const std::filesystem::path& root, std::string_view path) {
  auto canonical = ZUVO_TRY(resolve_in_workspace(root, path));
  const auto status = platform::status_following_links(canonical);
  if (!status.ok() || status->type != platform::FileType::regular) {
    return Error("input path is not a file: " + std::string(path), ErrorKind::invalid_input);
  }
  // Judged by the resolved name: a link "clip.mp4" that leads to "data.bin" is refused.
  if (!is_video_extension(canonical)) {
    return Error("unsupported video extension for: " + std::string(path), ErrorKind::invalid_input);
  }
  return canonical;
}

bool is_video_extension(const std::filesystem::path& path) {
  const auto extension = path_extension(path.native());
  if (!extension || !is_valid_utf8(*extension)) return false;
  for (const auto known : kVideoExtensions) {
    if (equals_ignore_ascii_case(*extension, known)) return true;
  }
  return false;
}

// Compares text only: links and ".." are not resolved, so both paths need to be canonical already.
bool is_inside_folder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  return strip_root(folder, path).has_value();
}

std::string workspace_display_path(const std::filesystem::path& root, const std::filesystem::path& path) {
  const auto rest = strip_root(root, path);
  // A path outside the root is shown whole; the root itself gives an empty string.
  if (!rest) return utf8_lossy(path.native());
  std::string out;
  for (const auto part : *rest) {
    if (!out.empty()) out += '/';
    out += utf8_lossy(part);
  }
  return out;
}

Status check_output_name(std::string_view name) {
  // Barring a leading dot rules out "." and ".." too, and the permitted characters leave out "/",
  // so the name stays a single component. A length of 120 bytes passes, 121 does not.
  bool safe = !name.empty() && name.size() <= kMaxOutputNameBytes && name.front() != '.';
  for (std::size_t i = 0; safe && i < name.size(); ++i) safe = is_safe_name_character(name[i]);
  if (!safe) {
    return Error("output_name must be a safe filename using letters, numbers, dash, underscore, or dot",
                 ErrorKind::invalid_input);
  }
  return {};
}

Result<std::filesystem::path> new_artifact_path(const std::filesystem::path& artifacts_folder,
                                                std::string_view output_name, std::string_view extension) {
  ZUVO_TRY(check_output_name(output_name));
  const auto actual = path_extension(output_name);
  // `extension` comes without its dot. For "mp4", "cut.MP4" matches and "cut" does not; an empty
  // `extension` accepts a name that has none.
  const bool matches = actual ? equals_ignore_ascii_case(*actual, extension) : extension.empty();
  if (!matches) {
    return Error("output_name must end with ." + std::string(extension), ErrorKind::invalid_input);
  }
  auto path = artifacts_folder / std::filesystem::path(output_name);
  if (platform::status_following_links(path).ok()) {
    return Error("artifact already exists; choose a new output_name: " + std::string(output_name),
                 ErrorKind::already_exists);
  }
  return path;
}

}  // namespace zuvo
