// Audio lineage: every render that writes audio records, under the SHA-256 of its output,
// the first-generation sources that audio came from and how many lossy encodes lie
// between them. A later render finds the record by the input's content, whatever its
// name or folder, and an editing render refuses a known lossy delivery.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/async.h"
#include "base/record.h"
#include "base/result.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::uint8_t kLineageVersion = 1;
inline constexpr std::string_view kLineageFilePrefix = "audio-lineage-";

// What the render that made a file did with its audio. Only "edit" refuses a known lossy delivery.
enum class LineageOperation : std::uint8_t { copy, edit, diagnostic };

template <>
struct EnumInfo<LineageOperation> {
  static constexpr std::string_view name = "LineageOperation";
  static constexpr std::array values = {EnumValue<LineageOperation>{LineageOperation::copy, "copy"},
                                        EnumValue<LineageOperation>{LineageOperation::edit, "edit"},
                                        EnumValue<LineageOperation>{LineageOperation::diagnostic, "diagnostic"}};
};

struct Lineage {
  U8 version{kLineageVersion};
  // Workspace-relative paths of the first-generation sources, sorted, without duplicates.
  std::vector<std::string> source_paths;
  // Their SHA-256 values: an independent sorted set, not parallel to `source_paths`.
  std::vector<std::string> source_hashes;
  U32 lossy_generations;
  LineageOperation operation = LineageOperation::edit;
  // The file the record describes; always present in records the engine writes.
  std::optional<std::string> output_sha256;

  static constexpr std::string_view record_name = "Lineage";
  static constexpr auto fields() {
    return std::tuple{field("version", &Lineage::version, ""),
                      field("source_paths", &Lineage::source_paths, ""),
                      field("source_hashes", &Lineage::source_hashes, ""),
                      field("lossy_generations", &Lineage::lossy_generations, ""),
                      field("operation", &Lineage::operation, ""),
                      field("output_sha256", &Lineage::output_sha256, "")};
  }
};

// "audio-lineage-" + sha256 + ".json" in the artifacts folder.
std::filesystem::path lineage_record_path(const std::filesystem::path& artifacts_dir, std::string_view sha256);

// The record's JSON reader: strict JSON (a repeated key is refused), unknown keys ignored.
Result<Lineage> read_lineage_record(std::string_view bytes);
// Pretty, two-space indentation, declaration order, no final line break.
std::string lineage_record_text(const Lineage& lineage);

// What reading the lineage learns of each audio input's file, in the inputs' order: its
// SHA-256, or why the input cannot be read (a path that is not relative, a missing file, a
// file outside the workspace, a read error). A file named twice is hashed once, and the
// inputs after one that fails are not looked at: its error ends the reading.
struct AudioInputStamp {
  std::string input;
  Result<std::string> sha256;
};
using AudioInputStamps = std::vector<AudioInputStamp>;

AudioInputStamps stamp_audio_inputs(const std::filesystem::path& workspace_root, const std::vector<std::string>& inputs);
// The same as a task, for a render to hash its inputs beside its probes: started after the
// probes' children, it hashes on its worker while they run.
Task<AudioInputStamps> stamp_audio_inputs_beside(std::filesystem::path workspace_root, std::vector<std::string> inputs);

// Before a render: for each audio input (workspace-relative, in order) its record or, with
// none, the input itself as a source recording; the fidelity guard for "edit"; the union
// of the sources and the largest generation count. No `output_sha256` in the result.
Result<Lineage> read_audio_lineage(const EngineContext& context, const std::vector<std::string>& inputs,
                                   LineageOperation operation);
// The same from stamps taken earlier; their errors come in the reading's order.
Result<Lineage> read_audio_lineage(const EngineContext& context, const AudioInputStamps& stamps,
                                   LineageOperation operation);

// After a render wrote `output`: one more generation when `output_is_lossy`, the output's
// SHA-256, the record moved into place without replacing anything (an identical record
// already there is accepted). Writes the "Zuvo audio: " line. The output is only read.
Status write_audio_lineage(const std::filesystem::path& artifacts_dir, const std::filesystem::path& output,
                           Lineage lineage, bool output_is_lossy);
// The same with the output's SHA-256 taken earlier (beside the output's probe), or the
// error of taking it, reported where the hashing would have failed.
Status write_audio_lineage(const std::filesystem::path& artifacts_dir, Result<std::string> output_sha256,
                           Lineage lineage, bool output_is_lossy);

}  // namespace zuvo
