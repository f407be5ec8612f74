// The three workspace tools: list, inspect and export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "video/args/workspace_args.h"
#include "video/engine/tool_registry.h"

namespace zuvo {

// Both limits count files on a page. The default lies inside the maximum, and has to stay there if
// either is changed.
inline constexpr std::uint64_t kDefaultListLimit = 25;
inline constexpr std::uint64_t kMaxListLimit = 100;

struct MediaListingEntry {
  std::string path;
  U64 size_bytes;

  static constexpr std::string_view record_name = "MediaListingEntry";
  // Pairs each JSON key with its member. A new member has to be added here too, or it is not part
  // of the record. The key is separate from the member's name, so renaming the member alone leaves
  // the output as it was.
  static constexpr auto fields() {
    return std::tuple{field("path", &MediaListingEntry::path, ""),
                      field("size_bytes", &MediaListingEntry::size_bytes, "")};
  }
};

// One page of a folder's files, with the figures a caller needs to place it in the whole and ask
// for the next.
struct MediaListing {
  std::string directory;
  // `Usize` wraps its number, which code reads through `.value`.
  Usize total_count;
  Usize count;
  Usize offset;
  bool has_more = false;
  // Empty when there is no next page, so that no invented offset is offered.
  std::optional<Usize> next_offset;
  std::vector<MediaListingEntry> files;

  static constexpr std::string_view record_name = "MediaListing";
  static constexpr auto fields() {
    return std::tuple{field("directory", &MediaListing::directory, ""),
                      field("total_count", &MediaListing::total_count, ""),
                      field("count", &MediaListing::count, ""),
                      field("offset", &MediaListing::offset, ""),
                      field("has_more", &MediaListing::has_more, ""),
                      field("next_offset", &MediaListing::next_offset, ""),
                      field("files", &MediaListing::files, "")};
  }
};

// What an export produced: the artifact, the source it belongs to, and the path and size of the
// output.
struct ArtifactExport {
  std::string artifact_path;
  std::string source_path;
  std::string output_path;
  U64 size_bytes;
  // These two flags tell the caller which parts of `output_path` were chosen for it, the file name
  // and the folder separately. Both start false, so whoever fills the record must set them when a
  // default is used.
  bool used_default_name = false;
  bool used_source_directory = false;

  static constexpr std::string_view record_name = "ArtifactExport";
  static constexpr auto fields() {
    return std::tuple{field("artifact_path", &ArtifactExport::artifact_path, ""),
                      field("source_path", &ArtifactExport::source_path, ""),
                      field("output_path", &ArtifactExport::output_path, ""),
                      field("size_bytes", &ArtifactExport::size_bytes, ""),
                      field("used_default_name", &ArtifactExport::used_default_name, ""),
                      field("used_source_directory", &ArtifactExport::used_source_directory, "")};
  }
};

// The page of video files in one workspace folder.
Result<MediaListing> list_media(const std::filesystem::path& workspace_root, const ListMediaArgs& args);

// The name an export takes when no output_name is given: "-a-roll" becomes
// "-b-roll", anything else gains "-edited", and the artifact's extension in lower case.
Result<std::string> derived_export_name(const std::filesystem::path& source, const std::filesystem::path& artifact);

// Gives a whole `ArtifactExport` or an error. Both folders have the same type, so swapping them at
// a call still compiles.
Result<ArtifactExport> export_artifact(const std::filesystem::path& workspace_root,
                                       const std::filesystem::path& artifacts_dir, const ExportArtifactArgs& args);

// The operations above take plain paths and arguments, not an engine context, so they can be
// called without going through these registrations.
ToolRegistration video_list_media_tool();
ToolRegistration video_inspect_tool();
ToolRegistration video_export_artifact_tool();

}  // namespace zuvo
