/*
 * Builds the package in two stages: write_capcut_manifest fills the canonical folder from the
 * sources, then copy_capcut_package copies that folder out by the same names. In both,
 * manifest.json comes last and ZUVO_TRY returns at the first error, so a folder without it is
 * incomplete.
 */
#include "video/capcut/capcut_package_writer.h"

#include "video/workspace/new_file_writer.h"

namespace zuvo {

Status write_capcut_manifest(const CapcutPackageContents& contents, const std::filesystem::path& canonical,
                             const SourceStampFunction& stamp) {
  // The positions are fixed: 0 clean video, 1 styled reference, 2 subtitles, 3 style reference, 4
  // instructions.
  const CapcutPackageFileNames& files = contents.manifest.files;
  CapcutManifestValues manifest = contents.manifest;
  // The byte count comes from the copy itself, so the manifest can only be written after both
  // videos.
  manifest.clean_video_bytes = ZUVO_TRY(copy_file_guarded(contents.clean_source, canonical / files[0], stamp));
  manifest.styled_reference_bytes = ZUVO_TRY(copy_file_guarded(contents.styled_source, canonical / files[1], stamp));
  ZUVO_TRY(write_new_file_synced(canonical / files[2], contents.subtitles));
  ZUVO_TRY(write_new_file_synced(canonical / files[3], contents.style_reference));
  ZUVO_TRY(write_new_file_synced(canonical / files[4], contents.instructions));
  return write_new_file_synced(canonical / kCapcutManifestFile, to_pretty_json(capcut_manifest(manifest)));
}

Status copy_capcut_package(const CapcutPackageFileNames& files, const std::filesystem::path& canonical,
                           const std::filesystem::path& destination, const SourceStampFunction& stamp) {
  for (const auto& name : files) ZUVO_TRY(copy_file_guarded(canonical / name, destination / name, stamp));
  ZUVO_TRY(copy_file_guarded(canonical / kCapcutManifestFile, destination / kCapcutManifestFile, stamp));
  return {};
}

}  // namespace zuvo
