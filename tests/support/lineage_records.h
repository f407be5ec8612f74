// Lineage records in tests: reading the one a render left, and planting one.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/temp_workspace.h"
#include "video/engine/engine_context.h"
#include "video/sound_lineage/audio_lineage.h"
#include "video/workspace/file_stamp.h"

namespace zuvo::testing {

// The record kept for `file` (by its content hash), or none.
inline std::optional<Lineage> recorded_lineage(const std::filesystem::path& artifacts_dir,
                                               const std::filesystem::path& file) {
  const auto record = lineage_record_path(artifacts_dir, sha256_file(file).value());
  if (!std::filesystem::exists(record)) return std::nullopt;
  return read_lineage_record(read_file(record)).value();
}

// Makes a workspace file a known lossy delivery of the engine's, as a lossy render would
// leave it: a lineage record under the file's content hash with one lossy generation.
inline void mark_lossy_delivery(const EngineContext& context, const std::string& relative_path) {
  auto lineage = read_audio_lineage(context, {relative_path}, LineageOperation::edit);
  if (!lineage.ok()) throw std::runtime_error("cannot start a lineage: " + lineage.error().single_line());
  const auto written = write_audio_lineage(context.artifacts_dir, context.workspace_root / relative_path,
                                           std::move(lineage).value(), true);
  if (!written.ok()) throw std::runtime_error("cannot record a lineage: " + written.error().single_line());
}

}  // namespace zuvo::testing
