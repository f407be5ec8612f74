// The tagging folder's bundle: the program, the model and its labels, checked against
// the digests of the one bundle the engine trusts before any window runs.
#pragma once

#include <filesystem>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "video/audio_tagging/pinned_bundle.h"

namespace zuvo {

inline constexpr std::string_view kTaggingProgramFolder = "bin";
inline constexpr std::string_view kTaggingProgramName = "sherpa-onnx-offline-audio-tagging";
inline constexpr std::string_view kTaggingModelName = "model.int8.onnx";
inline constexpr std::string_view kTaggingLabelsName = "class_labels_indices.csv";

// The analysis report's "model" entry.
struct TaggingModelRecord {
  std::string model_sha256;
  std::string labels_sha256;
  std::string runtime_sha256;
};

// Keys in byte order, with the fixed backend, threshold and its calibration flag.
Json tagging_model_to_json(const TaggingModelRecord& record);

struct TaggingBundle {
  // Canonical.
  std::filesystem::path program;
  std::filesystem::path model;
  std::filesystem::path labels;
  TaggingModelRecord record;
};

// Makes the program path canonical, hashes the model, then the labels, against
// `expected`, then the program. File-system errors pass up with no added context; a
// digest that differs (or is unset) fails with the identity message.
Result<TaggingBundle> verify_tagging_bundle(const std::filesystem::path& tagging_dir,
                                            const BundleDigests& expected = kPinnedBundleDigests);

}  // namespace zuvo
