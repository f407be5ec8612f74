/*
 * Builds the tagging bundle's paths from one folder, hashes its three files and turns the
 * resulting digests into JSON. The model and the labels must match their expected digests, while
 * the program's digest is only recorded. Verification stops at the first failure, so a caller gets
 * either a full bundle or an error.
 */
#include "video/audio_tagging/tagging_bundle.h"

#include "platform/files.h"
#include "video/audio_tagging/sound_windows.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

constexpr std::string_view kTaggingBackend = "cpu";
constexpr std::string_view kBundleIdentityMismatch =
    "audio model/labels identity mismatch; expected pinned Zipformer-small INT8 AudioSet bundle";

// The file's digest when it is the expected one; its read error, or the identity refusal.
Result<std::string> pinned_file_digest(const std::filesystem::path& path, std::optional<std::string_view> expected) {
  auto digest = sha256_file(path);
  if (!digest.ok()) return digest;
  // An unset expectation is refused before `*expected` is read, since dereferencing an empty
  // optional is undefined.
  if (!expected || *digest != *expected) return Error(std::string(kBundleIdentityMismatch), ErrorKind::invalid_input);
  return digest;
}

}  // namespace

Json tagging_model_to_json(const TaggingModelRecord& record) {
  Json out = Json::object();
  out["model_sha256"] = record.model_sha256;
  out["labels_sha256"] = record.labels_sha256;
  out["runtime_sha256"] = record.runtime_sha256;
  out["backend"] = std::string(kTaggingBackend);
  out["threshold"] = kSoundSuggestionThreshold;
  out["threshold_calibrated"] = false;
  return out;
}

Result<TaggingBundle> verify_tagging_bundle(const std::filesystem::path& tagging_dir, const BundleDigests& expected) {
  TaggingBundle bundle;
  // Only the program's path is made canonical; the model and labels stay joined to `tagging_dir`
  // as given, so they are relative when it is.
  auto program = platform::canonical_path(tagging_dir / kTaggingProgramFolder / kTaggingProgramName);
  if (!program.ok()) return std::move(program).error();
  bundle.program = std::move(program).value();
  bundle.model = tagging_dir / kTaggingModelName;
  bundle.labels = tagging_dir / kTaggingLabelsName;
  auto model = pinned_file_digest(bundle.model, expected.model_sha256);
  if (!model.ok()) return std::move(model).error();
  auto labels = pinned_file_digest(bundle.labels, expected.labels_sha256);
  if (!labels.ok()) return std::move(labels).error();
  auto runtime = sha256_file(bundle.program);
  if (!runtime.ok()) return std::move(runtime).error();
  // The order must follow the record's fields: all three are strings, so a swap would compile and
  // mislabel the digests.
  bundle.record = {std::move(model).value(), std::move(labels).value(), std::move(runtime).value()};
  return bundle;
}

}  // namespace zuvo
