/*
 * Tracks how many lossy encodes lie behind an audio file, in JSON records named by the SHA-256 of
 * the file's bytes. Before a render, the inputs are stamped with their hashes and
 * read_audio_lineage merges their records into one Lineage, refusing an edit of an already lossy
 * delivery. After it, write_audio_lineage adds a generation if the output is lossy and stores the
 * record under the output's hash. An input without a record counts as an original source, so
 * losing a record silently resets its history.
 */
#include "video/sound_lineage/audio_lineage.h"

#include <limits>
#include <map>
#include <set>

#include "platform/files.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/engine/engine_context.h"
#include "video/workspace/file_stamp.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// Records are a few hundred bytes; anything near this is not one of ours.
constexpr std::size_t kMaxLineageRecordBytes = 1 << 20;
// States the limit above in words; the two have to change together.
constexpr std::string_view kLineageTooLarge = "audio lineage record exceeds 1 MiB";

std::string_view operation_display_name(LineageOperation operation) {
  switch (operation) {
    case LineageOperation::copy: return "Copy";
    case LineageOperation::edit: return "Edit";
    case LineageOperation::diagnostic: return "Diagnostic";
  }
  // Reached only by a value outside the enumerators.
  return "Edit";
}

// A list of paths as the guard message shows it: ["a", "b\"c"].
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (const char c : items[i]) {
      // Plain char may be signed, which would make bytes from 0x80 up negative and so less than
      // 0x20. As unsigned they pass through unchanged and UTF-8 paths stay readable.
      const auto byte = static_cast<unsigned char>(c);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
          if (byte < 0x20 || byte == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u{";
            if (byte >= 0x10) out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
            out += '}';
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }
  return out + "]";
}

Error fidelity_guard_error(const std::string& input, const Lineage& record) {
  return Error("audio fidelity guard: input " + input + " is a known lossy Zuvo delivery (" +
                   std::to_string(record.lossy_generations.value) +
                   " generation(s)). Rebuild from original/lossless master; source references: " +
                   quoted_list(record.source_paths) + ". Changing filename or converting to MOV does not restore fidelity",
               ErrorKind::invalid_input);
}

// The record stored for `sha256`, or none when the input is a source recording.
Result<std::optional<Lineage>> stored_record(const std::filesystem::path& artifacts_dir, const std::string& sha256) {
  auto bytes = read_file_capped(lineage_record_path(artifacts_dir, sha256), kMaxLineageRecordBytes, kLineageTooLarge);
  if (!bytes.ok()) {
    // Only a missing record means an original. Any other read failure stops the work, since
    // treating it the same way would let a lossy delivery pass as a source.
    if (bytes.error().kind() == ErrorKind::not_found) return std::optional<Lineage>();
    return std::move(bytes).error().context("cannot read audio lineage");
  }
  auto record = read_lineage_record(*bytes);
  if (!record.ok()) {
    return std::move(record).error().context("invalid audio lineage; restore its record, do not treat delivery as original");
  }
  // The hash inside must match the one in the file name, so a record copied or renamed to another
  // hash is refused.
  if (record->version.value != kLineageVersion || record->output_sha256 != sha256) {
    return Error("audio lineage identity/version mismatch", ErrorKind::invalid_input);
  }
  return std::optional<Lineage>(std::move(record).value());
}

void announce_saved(const Lineage& lineage) {
  write_diagnostic_line("Zuvo audio: " + std::string(operation_display_name(lineage.operation)) + "; " +
                        std::to_string(lineage.lossy_generations.value) +
                        " Zuvo lossy generation(s); lineage saved");
}

// A record already stands for these bytes: the same count is the same record, anything else a conflict.
Status accept_existing_record(const std::filesystem::path& record_path, const Lineage& lineage) {
  const auto bytes = ZUVO_TRY(read_file_capped(record_path, kMaxLineageRecordBytes, kLineageTooLarge));
  const auto existing = ZUVO_TRY(read_lineage_record(bytes));
  // Only the hash and the generation count are compared. The stored record stays as it is, even if
  // its source paths or operation differ from the new ones.
  if (existing.output_sha256 != lineage.output_sha256 ||
      existing.lossy_generations.value != lineage.lossy_generations.value) {
    return Error("conflicting audio lineage; output retained for diagnosis, not approved", ErrorKind::already_exists);
  }
  return {};
}

}  // namespace

// The name depends on content alone, so renaming or moving a media file does not part it from its
// record.
std::filesystem::path lineage_record_path(const std::filesystem::path& artifacts_dir, std::string_view sha256) {
  return artifacts_dir / (std::string(kLineageFilePrefix) + std::string(sha256) + ".json");
}

Result<Lineage> read_lineage_record(std::string_view bytes) {
  const Json json = ZUVO_TRY(parse_json_strict(bytes));
  return read_record<Lineage>(json);
}

std::string lineage_record_text(const Lineage& lineage) { return to_pretty_json(write_record(lineage)); }

// Gives one stamp per input, in order, up to and including the first failure, which is therefore
// the last entry. The error is stored rather than returned and surfaces in read_audio_lineage.
AudioInputStamps stamp_audio_inputs(const std::filesystem::path& workspace_root, const std::vector<std::string>& inputs) {
  AudioInputStamps stamps;
  std::map<std::filesystem::path, std::string> hashed;
  for (const auto& input : inputs) {
    auto stamp = [&]() -> Result<std::string> {
      ZUVO_TRY(check_relative_path(input));
      const auto file = ZUVO_TRY(platform::canonical_path(workspace_root / std::filesystem::path(input)));
      // Tests the canonical path, not the text given, because a relative path can still lead
      // outside through a link.
      if (!is_inside_folder(workspace_root, file)) {
        return Error("audio input escapes workspace", ErrorKind::invalid_input);
      }
      // Inputs that resolve to the same file are hashed once, yet each keeps its own stamp under
      // the name it was given.
      if (const auto known = hashed.find(file); known != hashed.end()) return known->second;
      auto sha256 = ZUVO_TRY(sha256_file(file));
      hashed.emplace(file, sha256);
      return sha256;
    }();
    // Noted before the next line moves the stamp away.
    const bool failed = !stamp.ok();
    stamps.push_back({input, std::move(stamp)});
    if (failed) break;
  }
  return stamps;
}

// Takes its arguments by value so that the task owns them for as long as it runs.
Task<AudioInputStamps> stamp_audio_inputs_beside(std::filesystem::path workspace_root, std::vector<std::string> inputs) {
  co_return stamp_audio_inputs(workspace_root, inputs);
}

Result<Lineage> read_audio_lineage(const EngineContext& context, const std::vector<std::string>& inputs,
                                   LineageOperation operation) {
  return read_audio_lineage(context, stamp_audio_inputs(context.workspace_root, inputs), operation);
}

// Merges the histories of all inputs. Sources are gathered in sets, so duplicates vanish and the
// lists come out sorted whatever the input order. An input with a record contributes that record's
// sources, not its own path, so the result points back to the originals.
Result<Lineage> read_audio_lineage(const EngineContext& context, const AudioInputStamps& stamps,
                                   LineageOperation operation) {
  std::set<std::string> source_paths;
  std::set<std::string> source_hashes;
  std::uint32_t lossy_generations = 0;
  for (const auto& [input, stamp] : stamps) {
    if (!stamp.ok()) return stamp.error();
    const std::string& sha256 = *stamp;
    const auto record = ZUVO_TRY(stored_record(context.artifacts_dir, sha256));
    if (!record) {
      source_paths.insert(input);
      source_hashes.insert(sha256);
      continue;
    }
    // Only an edit is refused; copies and diagnostics may read lossy deliveries. A recorded file
    // with zero lossy generations can still be edited.
    if (operation == LineageOperation::edit && record->lossy_generations.value > 0) {
      return fidelity_guard_error(input, *record);
    }
    // The worst input counts, not the sum: mixing inputs of 1 and 2 generations gives 2.
    lossy_generations = std::max(lossy_generations, record->lossy_generations.value);
    source_paths.insert(record->source_paths.begin(), record->source_paths.end());
    source_hashes.insert(record->source_hashes.begin(), record->source_hashes.end());
  }
  Lineage out;
  out.version = kLineageVersion;
  out.source_paths.assign(source_paths.begin(), source_paths.end());
  out.source_hashes.assign(source_hashes.begin(), source_hashes.end());
  out.lossy_generations = lossy_generations;
  // The output hash is not known yet; write_audio_lineage fills it in.
  out.operation = operation;
  return out;
}

Status write_audio_lineage(const std::filesystem::path& artifacts_dir, const std::filesystem::path& output,
                           Lineage lineage, bool output_is_lossy) {
  return write_audio_lineage(artifacts_dir, sha256_file(output), std::move(lineage), output_is_lossy);
}

// Takes the hash as a Result so that a caller who has already computed it can pass it on, failure
// included. A generation overflow is reported ahead of a failed hash.
Status write_audio_lineage(const std::filesystem::path& artifacts_dir, Result<std::string> output_sha256,
                           Lineage lineage, bool output_is_lossy) {
  if (output_is_lossy) {
    // One more would wrap to 0 and make the most re-encoded file look lossless.
    if (lineage.lossy_generations.value == std::numeric_limits<std::uint32_t>::max()) {
      return Error("audio generation overflow", ErrorKind::invalid_input);
    }
    lineage.lossy_generations = lineage.lossy_generations.value + 1;
  }
  const auto sha256 = ZUVO_TRY(std::move(output_sha256));
  lineage.output_sha256 = sha256;
  const auto record_path = lineage_record_path(artifacts_dir, sha256);

  // The temporary file is removed on every failure below when it goes out of scope.
  auto temp = ZUVO_TRY(create_temp_file_in(artifacts_dir));
  ZUVO_TRY(platform::write_all(temp.fd(), lineage_record_text(lineage)));
  // The text is complete before it gets its final name, and an existing record is never
  // overwritten, so a stored history cannot be replaced by a later write.
  auto persisted = persist_temp_file_noclobber(std::move(temp), record_path);
  if (auto* failed = std::get_if<PersistError>(&persisted)) {
    if (failed->error.kind() != ErrorKind::already_exists) {
      return std::move(failed->error).context("cannot persist audio lineage");
    }
    // Writing the same output again with the same count succeeds here; a different count, say 1
    // stored and 2 now, is a conflict.
    ZUVO_TRY(accept_existing_record(record_path, lineage));
  }
  // Also reached when an equal record was already there.
  announce_saved(lineage);
  return {};
}

}  // namespace zuvo
