// Writing a CapCut import package: the canonical package in the artifacts folder, and its
// copy into the destination package folder. Every file is created exclusively and nothing
// is removed on failure: the caller's error names the folder to look at.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "video/capcut/capcut_package_texts.h"
#include "video/capcut/guarded_copy.h"

namespace zuvo {

struct CapcutPackageContents {
  std::filesystem::path clean_source;
  std::filesystem::path styled_source;
  std::string subtitles;
  // style-reference.json's text.
  std::string style_reference;
  std::string instructions;
  // Everything but the two byte counts, which the copies give; `files` names the package's files.
  CapcutManifestValues manifest;
};

// Fills the existing folder `canonical`: the two guarded copies, the subtitles, the style
// reference and the instructions, then manifest.json; stops at the first failure.
Status write_capcut_manifest(const CapcutPackageContents& contents, const std::filesystem::path& canonical,
                             const SourceStampFunction& stamp);

// Copies the five files and then manifest.json from `canonical` into the existing folder
// `destination`, each guarded; stops at the first failure.
Status copy_capcut_package(const CapcutPackageFileNames& files, const std::filesystem::path& canonical,
                           const std::filesystem::path& destination, const SourceStampFunction& stamp);

}  // namespace zuvo
