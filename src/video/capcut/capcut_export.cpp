/*
 * Turns a caption report into a package folder for CapCut, through one coroutine that stops at the
 * first error. It reads the report, resolves and probes the two videos named there, and builds the
 * subtitles, texts and manifest values in memory before anything is written. The package is then
 * written under the artifacts folder and copied from there to the destination when that is a
 * different path. Once the first folder has been made, a failure carries the path of the folder to
 * look at.
 */
#include "video/capcut/capcut_export.h"

#include "base/text.h"
#include "captions/saved_caption_layer.h"
#include "platform/files.h"
#include "video/audio_mix/mix_output.h"
#include "video/capcut/capcut_package_writer.h"
#include "video/capcut/handoff_checks.h"
#include "video/capcut/handoff_report.h"
#include "video/engine/engine_context.h"
#include "video/frames/output_prefix.h"
#include "video/media/media_probe.h"
#include "video/media/stream_ends.h"
#include "video/subtitles/subtitle_writer.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Octal. A POSIX mkdir takes the process's umask off such a mode, so a umask of 022 leaves 0755.
constexpr std::uint32_t kPackageFolderMode = 0777;

// The lower-case container of a video's own file name; `missing_name` when it has none that is text.
Result<std::string> package_video_extension(const std::filesystem::path& video, std::string_view missing_name) {
  const std::string name = video.filename().native();
  // The extension becomes part of package file names that are written into JSON and Markdown, so a
  // name that is not valid UTF-8 is turned away before its extension is taken. Each caller passes
  // its own `missing_name`, which tells the two videos apart in the refusal.
  if (name.empty() || !is_valid_utf8(name)) return refusal(missing_name);
  return mix_output_extension(name);
}

// The folder the package goes into: the one asked for, or the clean video's own.
Result<std::filesystem::path> package_destination(const EngineContext& context, const ExportCapcutArgs& args,
                                                  const std::filesystem::path& clean) {
  std::filesystem::path folder;
  if (args.destination_directory) {
    auto resolved = resolve_in_workspace(context.workspace_root, *args.destination_directory);
    if (!resolved.ok()) {
      // A folder that does not exist gets the same refusal as a path that is no directory; other
      // resolving errors keep their own kind and text.
      if (resolved.error().kind() == ErrorKind::not_found) return refusal(kDestinationNotDirectory);
      return std::move(resolved).error();
    }
    folder = std::move(resolved).value();
  } else {
    // A bare file name has an empty parent, and a package name joined to that would land relative
    // to the process's working directory.
    if (!clean.has_parent_path()) return refusal("source parent");
    folder = clean.parent_path();
  }
  // Both branches meet here, so the clean video's own folder is tested as well. Links are
  // followed: a link to a directory will do as the destination.
  const auto status = platform::status_following_links(folder);
  if (!status.ok() || status->type != platform::FileType::directory) return refusal(kDestinationNotDirectory);
  return folder;
}

Json export_result(const EngineContext& context, const std::filesystem::path& canonical,
                   const std::filesystem::path& destination, const CapcutManifestValues& manifest) {
  // The manifest's own list leaves the manifest out, so its name is added to a copy: five names
  // become six in the answer, and `manifest.files` stays as it was.
  Json files = manifest.files;
  files.push_back(kCapcutManifestFile);
  Json out = Json::object();
  out["canonical_package_path"] = workspace_display_path(context.workspace_root, canonical);
  // This flag, `native_capcut_project` and `source_unchanged` are constants, not measurements made
  // here. The answer is built only after the writing and any copying have reported success, so it
  // must not be called earlier.
  out["capcut_import_verified"] = false;
  out["duration_seconds"] = finite_or_null(manifest.duration_seconds);
  out["files"] = std::move(files);
  out["native_capcut_project"] = false;
  out["package_path"] = workspace_display_path(context.workspace_root, destination);
  out["source_unchanged"] = true;
  out["subtitle_cue_count"] = manifest.subtitle_cue_count;
  return out;
}

Task<Result<Json>> run_capcut_export(EngineContext context, ExportCapcutArgs args, SourceStampFunction stamp) {
  // Comes first because `output_name` is later joined to two folders as a path.
  if (auto named = check_output_prefix(args.output_name); !named.ok()) co_return std::move(named).error();
  auto report_file = resolve_in_workspace(context.workspace_root, args.caption_report_path);
  if (!report_file.ok()) co_return std::move(report_file).error();
  auto read = read_handoff_report(*report_file);
  if (!read.ok()) co_return std::move(read).error();
  const HandoffReport report = std::move(read).value();
  if (auto speed = check_handoff_speed(report); !speed.ok()) co_return std::move(speed).error();

  auto clean = resolve_video_input(context.workspace_root, report.input_path);
  if (!clean.ok()) co_return std::move(clean).error();
  auto styled = resolve_video_input(context.workspace_root, report.output_path);
  if (!styled.ok()) co_return std::move(styled).error();
  // Compares the resolved paths, which are the ones handed on for copying, rather than the strings
  // stored in the report.
  if (*clean == *styled) co_return refusal(kHandoffSameFile);
  auto clean_extension = package_video_extension(*clean, "source name");
  if (!clean_extension.ok()) co_return std::move(clean_extension).error();
  auto styled_extension = package_video_extension(*styled, "reference name");
  if (!styled_extension.ok()) co_return std::move(styled_extension).error();

  // The probes run one after the other: a clean video that fails is reported without the reference
  // being probed. This result also supplies the duration used for the cues and the manifest.
  auto clean_probe = probe_media_content(context, report.input_path);
  auto clean_media = co_await std::move(clean_probe);
  if (!clean_media.ok()) co_return std::move(clean_media).error();
  auto styled_probe = probe_media(context, report.output_path);
  auto styled_media = co_await std::move(styled_probe);
  if (!styled_media.ok()) co_return std::move(styled_media).error();
  if (auto matching = check_handoff_media(report, *clean_media, *styled_media); !matching.ok()) {
    co_return std::move(matching).error();
  }

  auto layer = select_handoff_layer(report, args.caption_layer_name);
  if (!layer.ok()) co_return std::move(layer).error();
  // Cues are chosen against the probed length of the clean video, the file they will be laid over
  // in CapCut. They stay alive after the SubRip text is made, since their count goes into the
  // manifest and the instructions.
  auto cues = select_saved_caption_layer(**layer, clean_media->duration_seconds);
  if (!cues.ok()) co_return std::move(cues).error();
  auto subtitles = write_subtitles(*cues, SubtitleFormat::srt);
  if (!subtitles.ok()) co_return std::move(subtitles).error();

  auto destination_folder = package_destination(context, args, *clean);
  if (!destination_folder.ok()) co_return std::move(destination_folder).error();
  const std::filesystem::path canonical = context.artifacts_dir / std::filesystem::path(args.output_name);
  // With the name "talk", an artifacts folder "/w/art" and a destination folder "/w/edit", the
  // paths are "/w/art/talk" and "/w/edit/talk". If the destination is the artifacts folder itself,
  // both are "/w/art/talk" and the copy step below is skipped.
  const std::filesystem::path destination = *destination_folder / std::filesystem::path(args.output_name);
  // Not following links: a dangling link counts as taken.
  if (platform::status_of_link(canonical).ok() || platform::status_of_link(destination).ok()) {
    co_return Error(std::string(kPackageFolderExists), ErrorKind::already_exists);
  }

  CapcutPackageContents contents;
  contents.clean_source = *clean;
  contents.styled_source = *styled;
  contents.subtitles = std::move(subtitles).value();
  contents.style_reference = to_pretty_json(capcut_style_reference(report, args.caption_layer_name));
  // A reference into `contents`, not a copy: what is set through it is what the writer receives,
  // and the final answer reads the same object. The two byte counts are not set here and still
  // hold their default of 0 when the writer is called.
  CapcutManifestValues& manifest = contents.manifest;
  manifest.files = capcut_package_file_names(*clean_extension, *styled_extension);
  manifest.caption_report_path = args.caption_report_path;
  manifest.source_path = report.input_path;
  manifest.reference_path = report.output_path;
  manifest.selected_caption_layer = args.caption_layer_name;
  manifest.duration_seconds = clean_media->duration_seconds;
  manifest.subtitle_cue_count = cues->size();
  // Indexes 0 and 1 rely on the order in capcut_package_file_names: clean video first, styled
  // reference second. Swapping them there would make the instructions tell the user to build on
  // the captioned video.
  contents.instructions = capcut_import_instructions({.clean_video_file = manifest.files[0],
                                                      .styled_reference_file = manifest.files[1],
                                                      .reference_width = report.width.value,
                                                      .reference_height = report.height.value,
                                                      .caption_layer_name = args.caption_layer_name,
                                                      .subtitle_cue_count = cues->size()});

  // From here on nothing is removed: a failure names the folder that holds what was written.
  if (auto made = platform::make_directory(canonical, kPackageFolderMode); !made.ok()) {
    co_return std::move(made).error();
  }
  if (auto written = write_capcut_manifest(contents, canonical, stamp); !written.ok()) {
    // Asks for a new name because the folder left behind makes the existence check above refuse
    // the same `output_name` next time.
    co_return std::move(written).error().context("incomplete package retained at " + display_path(canonical) +
                                                 "; choose a new name after resolving the error");
  }
  if (destination != canonical) {
    if (auto made = platform::make_directory(destination, kPackageFolderMode); !made.ok()) {
      co_return std::move(made).error().context("canonical package is ready at " + display_path(canonical) +
                                                "; destination could not be created");
    }
    // Copies from the finished canonical folder, not from the source videos, so a failure here
    // leaves a complete package behind; the message names both folders to tell the complete one
    // from the partial one.
    if (auto copied = copy_capcut_package(manifest.files, canonical, destination, stamp); !copied.ok()) {
      co_return std::move(copied).error().context("canonical package ready at " + display_path(canonical) +
                                                  "; incomplete export at " + display_path(destination));
    }
  }
  co_return export_result(context, canonical, destination, manifest);
}

}  // namespace

Task<Result<Json>> export_capcut_package(const EngineContext& context, const ExportCapcutArgs& args,
                                         const SourceStampFunction& stamp) {
  // Not a coroutine itself: the call copies all three arguments into the by-value parameters of
  // run_capcut_export, which live in its coroutine frame. Making this function a coroutine, or
  // those parameters references, would tie the task to the caller's objects.
  return run_capcut_export(context, args, stamp);
}

}  // namespace zuvo
