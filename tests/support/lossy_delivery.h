// Makes a workspace file a known lossy delivery of the engine's, as a lossy render would
// leave it: a lineage record under the file's content hash with one lossy generation.
#pragma once

#include <stdexcept>
#include <string>

#include "video/audio_review/audio_lineage.h"
#include "video/engine_context.h"

namespace zuvo::testing {

inline void mark_lossy_delivery(const EngineContext& context, const std::string& relative_path) {
  auto lineage = read_audio_lineage(context, {relative_path}, LineageOperation::edit);
  if (!lineage.ok()) throw std::runtime_error("cannot start a lineage: " + lineage.error().single_line());
  const auto written = write_audio_lineage(context.artifacts_dir, context.workspace_root / relative_path,
                                           std::move(lineage).value(), true);
  if (!written.ok()) throw std::runtime_error("cannot record a lineage: " + written.error().single_line());
}

}  // namespace zuvo::testing
