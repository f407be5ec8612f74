// Where the engine's three outside programs are, and how they were found.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/record.h"

namespace zuvo {

enum class ToolSource : std::uint8_t {
  bundled,           // all three beside the engine executable
  development_path,  // bare names, found through the search path when started
};

template <>
struct EnumInfo<ToolSource> {
  static constexpr std::string_view name = "ToolSource";
  static constexpr std::array values{
      EnumValue<ToolSource>{ToolSource::bundled, "bundled"},
      EnumValue<ToolSource>{ToolSource::development_path, "development_path"},
  };
};

struct ToolPaths {
  std::filesystem::path ffmpeg;
  std::filesystem::path ffprobe;
  std::filesystem::path whisper_cli;
  ToolSource source = ToolSource::development_path;
};

}  // namespace zuvo
