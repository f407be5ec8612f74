// A new artifact name held for the length of one tool call.
//
// `new_artifact_path` only looks: two calls with the same output_name could both see a
// free name, and a render that cleans up after a failure could then remove the other
// call's file. A reservation adds the name to an in-process set from the check until the
// guard drops (a second call is refused like a taken name), and it remembers whether this
// call created the file, so cleanup never touches a file some other writer made.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvo {

struct EngineContext;

class ArtifactReservation {
 public:
  ArtifactReservation(ArtifactReservation&& other) noexcept;
  ArtifactReservation& operator=(ArtifactReservation&&) = delete;
  ArtifactReservation(const ArtifactReservation&) = delete;
  ArtifactReservation& operator=(const ArtifactReservation&) = delete;
  // Releases the name; a file this call created and did not keep is removed.
  ~ArtifactReservation();

  // The absolute path in the artifacts folder.
  const std::filesystem::path& path() const { return path_; }
  const std::string& output_name() const { return output_name_; }

  // Creates the output empty and exclusively (mode 0666 under the umask), so an outside
  // program (FFmpeg with "-y") then writes into a file this call owns. Fails with
  // already-exists when anything, a dangling link included, took the name meanwhile.
  Status create_placeholder();
  // For writers that create the file exclusively themselves (write_new_file_synced,
  // a no-clobber move): from now on the file counts as this call's.
  void mark_created() { created_ = true; }
  bool created() const { return created_; }

  // The file stays when the reservation ends (a finished or diagnostic output).
  void keep() { kept_ = true; }
  // Removes the output now when this call created it; removal errors are ignored.
  void remove_created();

 private:
  friend Result<ArtifactReservation> reserve_artifact_in(const std::filesystem::path& artifacts_dir,
                                                         std::string_view output_name, std::string_view extension);
  ArtifactReservation(std::filesystem::path path, std::string output_name)
      : path_(std::move(path)), output_name_(std::move(output_name)) {}

  std::filesystem::path path_;
  std::string output_name_;
  bool created_ = false;
  bool kept_ = false;
};

// `new_artifact_path` (its errors unchanged), then the in-process reservation: a name
// another running call holds fails like an existing artifact ("artifact already exists;
// choose a new output_name: " and the name).
Result<ArtifactReservation> reserve_artifact(const EngineContext& context, std::string_view output_name,
                                             std::string_view extension);
Result<ArtifactReservation> reserve_artifact_in(const std::filesystem::path& artifacts_dir,
                                                std::string_view output_name, std::string_view extension);

}  // namespace zuvo
