/*
 * Holds output names in a process-wide set while calls run, and tracks whether each call made its
 * file. Reserving means the lookup in new_artifact_path followed by an insert into the set. The
 * holder then creates the file through create_placeholder, or reports its own creation, and calls
 * keep() if the file is to survive. The destructor undoes the rest. Other processes do not see the
 * set; against them only exclusive creation helps.
 */
#include "video/artifact_reservation.h"

#include <mutex>
#include <set>

#include "platform/files.h"
#include "video/engine_context.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::uint32_t kNewFileMode = 0666;

// Names held by running calls of this process. Held only to insert or erase: never across a suspension.
struct ReservedNames {
  std::mutex mutex;
  // Paths compare by their elements, not by the file they reach, so two spellings of one file
  // would count as different names.
  std::set<std::filesystem::path> paths;
};

ReservedNames& reserved_names() {
  static ReservedNames names;
  return names;
}

bool try_reserve(const std::filesystem::path& path) {
  auto& names = reserved_names();
  std::lock_guard lock(names.mutex);
  // The insert yields false for a path already present, which makes test and claim a single step
  // under the lock.
  return names.paths.insert(path).second;
}

// Worded like new_artifact_path's refusal: to the caller a held name is a taken name.
Error name_taken(std::string_view output_name) {
  return Error("artifact already exists; choose a new output_name: " + std::string(output_name),
               ErrorKind::already_exists);
}

void release(const std::filesystem::path& path) {
  auto& names = reserved_names();
  std::lock_guard lock(names.mutex);
  names.paths.erase(path);
}

}  // namespace

ArtifactReservation::ArtifactReservation(ArtifactReservation&& other) noexcept
    : path_(std::move(other.path_)),
      output_name_(std::move(other.output_name_)),
      created_(other.created_),
      kept_(other.kept_) {
  // An empty path marks a guard that holds nothing. Clearing is explicit because a moved-from path
  // has no specified value, and a leftover one would make this destructor release the new owner's
  // name.
  other.path_.clear();
  other.created_ = false;
}

ArtifactReservation::~ArtifactReservation() {
  if (path_.empty()) return;
  // The file goes while the name is still held, so no other call in this process can claim the
  // name during the removal.
  if (!kept_) remove_created();
  release(path_);
}

Status ArtifactReservation::create_placeholder() {
  auto created = platform::create_exclusive(path_, kNewFileMode);
  if (!created.ok()) {
    if (created.error().kind() == ErrorKind::already_exists) {
      return name_taken(output_name_);
    }
    return std::move(created).error().context("cannot create artifact " + output_name_);
  }
  // Set only after success: when creation fails because someone else's file is there, the flag
  // stays false and cleanup leaves that file alone.
  created_ = true;
  return {};
}

void ArtifactReservation::remove_created() {
  if (!created_) return;
  (void)platform::remove_file(path_);
  // Cleared even if the removal failed, so the destructor does not try again on a path that may by
  // then hold another writer's file.
  created_ = false;
}

Result<ArtifactReservation> reserve_artifact_in(const std::filesystem::path& artifacts_dir,
                                                std::string_view output_name, std::string_view extension) {
  auto path = ZUVO_TRY(new_artifact_path(artifacts_dir, output_name, extension));
  if (!try_reserve(path)) {
    return name_taken(output_name);
  }
  return ArtifactReservation(std::move(path), std::string(output_name));
}

Result<ArtifactReservation> reserve_artifact(const EngineContext& context, std::string_view output_name,
                                             std::string_view extension) {
  return reserve_artifact_in(context.artifacts_dir, output_name, extension);
}

}  // namespace zuvo
