#include "video/workspace/artifact_reservation.h"

#include <mutex>
#include <set>

#include "platform/files.h"
#include "video/engine/engine_context.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::uint32_t kNewFileMode = 0666;
constexpr std::string_view kPartialPrefix = ".partial-";

// Names held by running calls of this process. Held only to insert or erase: never across a suspension.
struct ReservedNames {
  std::mutex mutex;
  std::set<std::filesystem::path> paths;
};

ReservedNames& reserved_names() {
  static ReservedNames names;
  return names;
}

bool try_reserve(const std::filesystem::path& path) {
  auto& names = reserved_names();
  std::lock_guard lock(names.mutex);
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
      partial_(std::move(other.partial_)),
      created_(other.created_),
      kept_(other.kept_),
      flushed_(other.flushed_) {
  other.path_.clear();
  other.partial_.reset();
  other.created_ = false;
}

ArtifactReservation::~ArtifactReservation() {
  if (path_.empty()) return;
  // A partial file never outlives its call; a published output goes unless kept.
  partial_.reset();
  if (!kept_) remove_created();
  release(path_);
}

Result<std::filesystem::path> ArtifactReservation::create_partial() {
  TempBuilder builder;
  builder.prefix = std::string(kPartialPrefix);
  builder.suffix = "-" + output_name_;
  builder.permissions = kNewFileMode;
  auto created = create_temp_file_with(builder, path_.parent_path());
  if (!created.ok()) return std::move(created).error().context("cannot create artifact " + output_name_);
  partial_.emplace(std::move(created).value());
  return partial_->path();
}

Status ArtifactReservation::flush_partial() {
  // Until this flush succeeds, publishing flushes (again): the file may be a new one.
  flushed_ = false;
  if (!partial_) return Error("artifact " + output_name_ + " has no partial file to publish");
  // By path: a repair may have put a new file in the partial's place.
  auto written = platform::open_read_only(partial_->path());
  if (!written.ok()) return std::move(written).error().context("cannot flush artifact " + output_name_);
  if (auto flushed = platform::full_flush(written->get()); !flushed.ok()) {
    return std::move(flushed).error().context("cannot flush artifact " + output_name_);
  }
  flushed_ = true;
  return {};
}

std::optional<std::filesystem::path> ArtifactReservation::partial_path() const {
  if (!partial_) return std::nullopt;
  return partial_->path();
}

Status ArtifactReservation::publish() {
  if (!partial_) return Error("artifact " + output_name_ + " has no partial file to publish");
  if (!flushed_) {
    if (auto flushed = flush_partial(); !flushed.ok()) return flushed;
  }
  TempFile partial = std::move(*partial_);
  partial_.reset();
  auto moved = persist_temp_file_noclobber(std::move(partial), path_);
  if (auto* failed = std::get_if<PersistError>(&moved)) {
    // Dropping the error removes the partial file; the other writer's file stays.
    if (failed->error.kind() == ErrorKind::already_exists) return name_taken(output_name_);
    return std::move(*failed).into_error().context("cannot publish artifact " + output_name_);
  }
  created_ = true;
  kept_ = true;
  return {};
}

Error ArtifactReservation::retain_for_diagnosis(Error failure) {
  if (auto published = publish(); !published.ok()) return std::move(published).error();
  return failure;
}

void ArtifactReservation::remove_created() {
  partial_.reset();
  if (!created_) return;
  (void)platform::remove_file(path_);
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
