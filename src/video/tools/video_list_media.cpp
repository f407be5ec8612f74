/*
 * Lists the video files of one workspace folder a page at a time. The handler calls list_media,
 * which checks the arguments, resolves the folder, collects matching entries through
 * video_entries, sorts them and cuts out the requested page. The folder is read afresh on each
 * call, so pages fit together only while its contents stay the same.
 */
#include <algorithm>
#include <limits>

#include "platform/files.h"
#include "video/engine/engine_context.h"
#include "video/tools/workspace_tools.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kListMediaDescription =
    "List video files in one workspace-relative directory with explicit pagination. This is read-only and never "
    "scans recursively.";

// The listed entries of one folder: regular files (links followed) with a video extension in their own name.
Result<std::vector<MediaListingEntry>> video_entries(const std::filesystem::path& workspace_root,
                                                     const std::filesystem::path& folder) {
  auto listing = platform::DirectoryListing::open(folder);
  if (!listing.ok()) return std::move(listing).error().context("could not read directory");
  std::vector<MediaListingEntry> entries;
  // The loop ends when next() gives an empty name; a read error leaves the function instead, so a
  // partial list is not returned.
  while (const auto name = ZUVO_TRY(listing->next())) {
    const auto path = folder / *name;
    const auto followed = platform::status_following_links(path);
    // An entry whose status cannot be read, such as a dangling link, is skipped and does not fail
    // the listing.
    if (!followed.ok() || followed->type != platform::FileType::regular) continue;
    if (!is_video_extension(std::filesystem::path(*name))) continue;
    // Unlike the check above, a failure here ends the whole listing with an error.
    const auto own = ZUVO_TRY(platform::status_of_link(path));
    entries.push_back({workspace_display_path(workspace_root, path), own.size_bytes});
  }
  return entries;
}

Task<OperationOutcome> video_list_media(SharedContext context, ListMediaArgs args) {
  auto listing = list_media(context->workspace_root, args);
  if (!listing.ok()) co_return std::move(listing).error();
  co_return write_record(listing.value());
}

}  // namespace

Result<MediaListing> list_media(const std::filesystem::path& workspace_root, const ListMediaArgs& args) {
  const std::string directory = args.directory.value_or(".");
  const std::uint64_t limit = args.limit ? args.limit->value : kDefaultListLimit;
  const std::uint64_t offset = args.offset ? args.offset->value : 0;
  if (limit < 1 || limit > kMaxListLimit) {
    return Error("limit must be between 1 and " + std::to_string(kMaxListLimit), ErrorKind::invalid_input);
  }
  const auto folder = ZUVO_TRY(resolve_in_workspace(workspace_root, directory));
  const auto status = platform::status_following_links(folder);
  // An unreadable status gets the same answer as a path that is not a directory.
  if (!status.ok() || status->type != platform::FileType::directory) {
    return Error("directory is not a directory: " + directory, ErrorKind::invalid_input);
  }
  auto entries = ZUVO_TRY(video_entries(workspace_root, folder));
  // Directory order is unspecified, so sorting has to come before the cut or pages could repeat or
  // miss files.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });

  MediaListing listing;
  listing.directory = directory;
  listing.total_count = entries.size();
  listing.offset = offset;
  const std::uint64_t total = entries.size();
  const std::uint64_t first = std::min(offset, total);
  // Both ends are clamped to the list, and limit is cut before the addition so it cannot overflow.
  // With 10 entries, offset 8 and limit 5 give the range 8 to 10; offset 50 gives 10 to 10, an
  // empty page.
  const std::uint64_t last = std::min(total, first + std::min(limit, total - first));
  listing.files.assign(entries.begin() + static_cast<std::ptrdiff_t>(first),
                       entries.begin() + static_cast<std::ptrdiff_t>(last));
  listing.count = listing.files.size();
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Capped at the maximum, since a wrapped sum would be small and could turn has_more on. With 10
  // entries, offset 4 and limit 3 give next 7 and more to come.
  const std::uint64_t next = offset > max - listing.count.value ? max : offset + listing.count.value;
  listing.has_more = next < total;
  if (listing.has_more) listing.next_offset = next;
  return listing;
}

ToolRegistration video_list_media_tool() {
  return make_tool<ListMediaArgs>("video_list_media", kListMediaDescription, kReadOnlyHints, video_list_media);
}

}  // namespace zuvo
