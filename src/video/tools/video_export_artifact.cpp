/*
 * Copies a rendered video out of the artifacts folder, by default into its source's folder under a
 * name derived from the source. All paths and the name are settled first; only then is the
 * artifact opened and the destination created. The copy is flushed before success is reported, and
 * a failure after creation removes the new file. The source serves only for its location and name,
 * while the bytes come from the artifact.
 */
#include <array>

#include "base/text.h"
#include "platform/files.h"
#include "video/engine/engine_context.h"
#include "video/tools/workspace_tools.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kExportArtifactDescription =
    "Export a rendered video artifact beside its source by default. A trailing -a-roll becomes -b-roll; other "
    "names gain -edited. An explicit safe filename or workspace-relative directory overrides either default. "
    "Copies bytes exactly, preserves both inputs, and refuses to overwrite.";
constexpr std::size_t kCopyBufferBytes = 8192;

// Both spellings in each row are 7 characters long. derived_export_name cuts and replaces exactly
// 7, so a row of another length would never match or would need that code changed.
struct RollSuffix {
  std::string_view a_roll;
  std::string_view b_roll;
};
constexpr std::array<RollSuffix, 4> kRollSuffixes = {
    RollSuffix{"-a-roll", "-b-roll"}, {"_a_roll", "_b_roll"}, {"-a_roll", "-b_roll"}, {"_a-roll", "_b-roll"}};

// Compares whole path components, so "/w/art" does not contain "/w/artifacts/x.mp4" as a string
// prefix test would claim. It looks at names only and follows no links, so callers pass resolved
// paths. A folder counts as inside itself, which same_path relies on.
bool is_inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return is_inside(a, b) && is_inside(b, a);
}

// The name without its last extension; a name whose only "." leads is its own stem.
std::optional<std::string> file_stem(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  // "clip.final.mp4" gives "clip.final": only the last extension goes.
  return name.substr(0, dot);
}

// Copies in 8 KiB steps, each written whole before the next read.
Status copy_bytes(int from, int to, std::uint64_t& copied) {
  std::array<char, kCopyBufferBytes> buffer{};
  while (true) {
    auto got = platform::read_some(from, buffer.data(), buffer.size());
    if (!got.ok()) {
      // An interrupted read is tried again and does not end the copy.
      if (got.error().kind() == ErrorKind::interrupted) continue;
      return std::move(got).error();
    }
    // Zero bytes means the end of the file, the only successful way out of the loop. An empty
    // artifact therefore gives an empty copy.
    if (*got == 0) return {};
    ZUVO_TRY(platform::write_all(to, std::string_view(buffer.data(), *got)));
    copied += *got;
  }
}

Task<OperationOutcome> video_export_artifact(SharedContext context, ExportArtifactArgs args) {
  auto exported = export_artifact(context->workspace_root, context->artifacts_dir, args);
  if (!exported.ok()) co_return std::move(exported).error();
  co_return write_record(exported.value());
}

}  // namespace

// "Talk-A-Roll.mov" with the artifact "cut.MP4" gives "Talk-b-roll.mp4"; "talk.mov" gives
// "talk-edited.mp4". The extension comes from the artifact, because its bytes are what gets
// copied.
Result<std::string> derived_export_name(const std::filesystem::path& source, const std::filesystem::path& artifact) {
  const auto stem = file_stem(source);
  if (!stem || !is_valid_utf8(*stem)) return Error("source_path does not have a valid filename stem");
  for (const unsigned char c : *stem) {
    if (c >= 0x80) return Error("source filename is not ASCII; provide output_name explicitly");
  }
  std::string name = *stem;
  bool swapped = false;
  // Without this guard a shorter stem would make the subtraction wrap around and substr throw.
  if (name.size() >= 7) {
    const std::string_view tail = std::string_view(name).substr(name.size() - 7);
    for (const auto& suffix : kRollSuffixes) {
      if (equals_ignore_ascii_case(tail, suffix.a_roll)) {
        name.replace(name.size() - 7, 7, suffix.b_roll);
        swapped = true;
        break;
      }
    }
  }
  if (!swapped) name += "-edited";
  const auto extension = path_extension(artifact.native());
  if (!extension) return Error("artifact_path does not have a valid extension");
  return name + "." + to_ascii_lower(*extension);
}

Result<ArtifactExport> export_artifact(const std::filesystem::path& workspace_root,
                                       const std::filesystem::path& artifacts_dir, const ExportArtifactArgs& args) {
  const auto artifact = ZUVO_TRY(resolve_in_workspace(workspace_root, args.artifact_path));
  const auto artifact_status = platform::status_following_links(artifact);
  // The path must be a regular file as well as inside the folder, since is_inside also accepts the
  // artifacts folder itself.
  if (!artifact_status.ok() || artifact_status->type != platform::FileType::regular ||
      !is_inside(artifacts_dir, artifact)) {
    return Error("artifact_path must be a rendered video under .marlet/artifacts", ErrorKind::invalid_input);
  }
  if (!is_video_extension(artifact)) {
    return Error("artifact_path must have a supported video extension", ErrorKind::invalid_input);
  }
  const auto source = ZUVO_TRY(resolve_video_input(workspace_root, args.source_path));

  std::filesystem::path destination_folder;
  if (!args.destination_directory) {
    // A root path is its own parent, so both tests are needed to catch a source without a real
    // folder.
    if (!source.has_parent_path() || source.parent_path() == source) {
      return Error("source_path does not have a parent directory");
    }
    destination_folder = source.parent_path();
  } else {
    destination_folder = ZUVO_TRY(resolve_in_workspace(workspace_root, *args.destination_directory));
    const auto status = platform::status_following_links(destination_folder);
    if (!status.ok() || status->type != platform::FileType::directory) {
      return Error("destination_directory is not a directory: " + *args.destination_directory,
                   ErrorKind::invalid_input);
    }
  }

  const std::string name = args.output_name ? *args.output_name : ZUVO_TRY(derived_export_name(source, artifact));
  // Derived names pass the same check as given ones, since the source's stem may hold characters
  // that were never checked as an output name.
  ZUVO_TRY(check_output_name(name));
  const auto artifact_extension = path_extension(artifact.native());
  if (!artifact_extension) return Error("artifact_path does not have a valid extension");
  const auto name_extension = path_extension(name);
  // Nothing is converted, so the name must keep the artifact's type. For "cut.mov", "Final.MOV" is
  // accepted and "final.mp4" refused.
  if (!name_extension || !equals_ignore_ascii_case(*name_extension, *artifact_extension)) {
    return Error("output_name must keep the artifact's ." + std::string(*artifact_extension) + " extension",
                 ErrorKind::invalid_input);
  }
  const auto destination = destination_folder / name;
  if (same_path(destination, source) || same_path(destination, artifact)) {
    return Error("export destination must differ from the source and artifact paths", ErrorKind::invalid_input);
  }

  // Opened before the destination is created, so an artifact that cannot be read leaves no new
  // file behind.
  auto input = platform::open_read_only(artifact);
  if (!input.ok()) return std::move(input).error().context("could not open artifact");
  const std::string display = workspace_display_path(workspace_root, destination);
  // The exclusive create is itself the test for an existing file. A separate check beforehand
  // would leave a gap in which another process could create one.
  auto output = platform::create_exclusive(destination, 0666);
  if (!output.ok()) {
    return std::move(output).error().context("export destination already exists or cannot be created: " + display);
  }
  // From here on the new file is ours: a failed copy or flush removes only it.
  std::uint64_t copied = 0;
  if (auto status = copy_bytes(input->get(), output->get(), copied); !status.ok()) {
    output->reset();
    (void)platform::remove_file(destination);
    return std::move(status).error().context("could not copy rendered artifact to export destination");
  }
  if (auto flushed = platform::full_flush(output->get()); !flushed.ok()) {
    output->reset();
    (void)platform::remove_file(destination);
    return std::move(flushed).error().context("could not flush exported video");
  }

  ArtifactExport result;
  result.artifact_path = args.artifact_path;
  result.source_path = args.source_path;
  result.output_path = display;
  // Counts the bytes actually written, not a size read before the copy.
  result.size_bytes = copied;
  result.used_default_name = !args.output_name.has_value();
  result.used_source_directory = !args.destination_directory.has_value();
  return result;
}

ToolRegistration video_export_artifact_tool() {
  return make_tool<ExportArtifactArgs>("video_export_artifact", kExportArtifactDescription,
                                       kWritingHints, video_export_artifact);
}

}  // namespace zuvo
