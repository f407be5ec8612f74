// Short real media made on demand with FFmpeg's lavfi sources, cached per build tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace zuvo::testing {

enum class Media {
  video_with_audio,  // 320x240, 25 fps, 2 s, H.264 + AAC 48 kHz stereo
  audio_only,        // 2 s AAC in .m4a
  silent_video,      // 320x240, 2 s, H.264 without audio
  odd_size_video,    // 321x241 (odd sizes), 1 s, H.264 + AAC
  rotated_video,     // video_with_audio with a 90-degree rotation tag, stream copied
};

// The cached file; generated on first use. Fails the calling test on error.
std::filesystem::path media_fixture(Media kind);

// Copies a fixture into `folder` under `name` and returns the new path.
std::filesystem::path copy_media_fixture(Media kind, const std::filesystem::path& folder, const std::string& name);

// A fixture file: its cached name and the FFmpeg arguments before the output path.
struct FixtureRecipe {
  std::string file_name;
  std::vector<std::string> args;
};

// The cached file `recipe` makes; generated on first use. Throws when FFmpeg fails.
std::filesystem::path cached_fixture(const FixtureRecipe& recipe);

// Copies `source` into `folder` under `name` (making the folder) and returns the new path.
std::filesystem::path copy_fixture_file(const std::filesystem::path& source, const std::filesystem::path& folder,
                                        const std::string& name);

// Runs a child to completion on a private runtime.
platform::ChildOutput run_blocking(platform::ChildCommand command);

}  // namespace zuvo::testing
