// A new artifact name held for the length of one tool call.
//
// `new_artifact_path` only looks: two calls with the same output_name could both see a
// free name, and a render that cleans up after a failure could then remove the other
// call's file. A reservation adds the name to an in-process set from the check until the
// guard drops (a second call is refused like a taken name), and it remembers whether this
// call created the file, so cleanup never touches a file some other writer made.
//
// Renders never write under the final name: FFmpeg writes a partial file beside it, and
// only the checked result is published, with a move that replaces nothing. A reader (an
// export, another engine) sees either no artifact or the whole one, and a crash leaves at
// most a file whose name says it is partial.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "video/workspace/temp_files.h"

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

  // Creates, exclusively, the file an outside program (FFmpeg with "-y") writes the output
  // into: ".partial-", six random characters, "-" and the output name, in the artifacts
  // folder (mode 0666 under the umask). It keeps the output's extension, so FFmpeg picks
  // the same muxer, and it can never be an output name, since those never begin with ".".
  // Removed when the reservation ends unless published. Gives its path.
  Result<std::filesystem::path> create_partial();
  // The partial file create_partial() made; none before it.
  std::optional<std::filesystem::path> partial_path() const;
  // Brings the partial file to stable storage and moves it to the output name without
  // replacing anything; from then on the output is this call's and stays. When another
  // writer (a second engine) took the name meanwhile, that writer wins: this fails like a
  // taken name and removes only the partial file.
  Status publish();
  // The flush of publish() ahead of it, where outputs are written side by side and published
  // one after another later, or checked beside a probe: publish() then only moves the file.
  // Until it succeeds, publish() flushes itself.
  Status flush_partial();
  // A new file was put in the partial file's place: publishing flushes it again.
  void partial_rewritten() { flushed_ = false; }
  // Where a finished output failed a check that keeps it for diagnosis: publishes it and
  // gives `failure` back (or the publishing error, when the name was taken meanwhile).
  Error retain_for_diagnosis(Error failure);
  // For writers that create the file exclusively themselves (write_new_file_synced,
  // a no-clobber move): from now on the file counts as this call's.
  void mark_created() { created_ = true; }
  bool created() const { return created_; }

  // The file stays when the reservation ends (a finished or diagnostic output).
  void keep() { kept_ = true; }
  // Removes the output (or its partial file) now when this call created it; removal
  // errors are ignored.
  void remove_created();

 private:
  friend Result<ArtifactReservation> reserve_artifact_in(const std::filesystem::path& artifacts_dir,
                                                         std::string_view output_name, std::string_view extension);
  ArtifactReservation(std::filesystem::path path, std::string output_name)
      : path_(std::move(path)), output_name_(std::move(output_name)) {}

  std::filesystem::path path_;
  std::string output_name_;
  std::optional<TempFile> partial_;
  bool created_ = false;
  bool kept_ = false;
  bool flushed_ = false;
};

// `new_artifact_path` (its errors unchanged), then the in-process reservation: a name
// another running call holds fails like an existing artifact ("artifact already exists;
// choose a new output_name: " and the name).
Result<ArtifactReservation> reserve_artifact(const EngineContext& context, std::string_view output_name,
                                             std::string_view extension);
Result<ArtifactReservation> reserve_artifact_in(const std::filesystem::path& artifacts_dir,
                                                std::string_view output_name, std::string_view extension);

}  // namespace zuvo
