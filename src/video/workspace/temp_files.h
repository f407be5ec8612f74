// Temporary files and folders with random names, and the writers that move a
// finished file into place without ever replacing what is there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/json.h"
#include "base/result.h"
#include "platform/files.h"

namespace zuvo {

struct TempBuilder {
  std::string prefix = ".tmp";
  std::string suffix;
  std::size_t random_length = 6;
  // None means 0600 for files and 0777 for folders, both under the umask.
  std::optional<std::uint32_t> permissions;
  bool keep = false;
  bool append = false;
};

// A temporary file, removed when dropped unless kept or moved into place.
class TempFile {
 public:
  TempFile(std::filesystem::path path, platform::Fd handle, bool keep)
      : path_(std::move(path)), handle_(std::move(handle)), keep_(keep) {}
  TempFile(TempFile&&) noexcept = default;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return handle_.get(); }

 private:
  friend struct TempFileAccess;
  void remove();

  std::filesystem::path path_;
  platform::Fd handle_;
  bool keep_;
};

// A temporary folder, removed with its contents when dropped unless kept.
class TempFolder {
 public:
  TempFolder(std::filesystem::path path, bool keep) : path_(std::move(path)), keep_(keep) {}
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)), keep_(other.keep_) { other.path_.clear(); }
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  friend std::filesystem::path keep_temp_dir(TempFolder folder);
  void remove();

  std::filesystem::path path_;
  bool keep_;
};

// A failed move into place. The temporary file lives as long as this error.
struct PersistError {
  Error error;
  TempFile file;

  // "failed to persist temporary file: {error}", of the system error's kind.
  Error into_error() &&;
};

// "{err} at path {path}", keeping the kind and causes of `err`.
Error path_error(Error err, const std::filesystem::path& path);

// The parent folder by component, or none for "/" and the empty path; a bare
// name has the empty parent.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path);

std::string temp_entry_name(const std::string& prefix, const std::string& suffix, std::size_t random_length);

Result<TempFile> create_temp_file_with(const TempBuilder& builder, const std::filesystem::path& folder);
Result<TempFile> create_temp_file_in(const std::filesystem::path& folder);
Result<TempFolder> create_temp_dir_in(const TempBuilder& builder, const std::filesystem::path& parent);
Result<TempFolder> create_temp_entry(const TempBuilder& builder);
// A private (0700) scratch folder in the system temporary folder.
Result<TempFolder> create_scratch_dir();

Result<TempFile> open_temp_file(const std::filesystem::path& path, std::optional<std::uint32_t> permissions,
                                bool keep, bool append);
Result<TempFolder> make_temp_dir(const std::filesystem::path& path, std::optional<std::uint32_t> permissions,
                                 bool keep);

Status persist_temp_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

// On success the file has the target name and its open handle is handed back.
using PersistResult = std::variant<platform::Fd, PersistError>;
PersistResult persist_temp_file_noclobber(TempFile file, const std::filesystem::path& target);
PersistResult persist_temp_file_replacing(TempFile file, const std::filesystem::path& target);
// Replaces as persist_temp_file_replacing does, through platform::rename_replacing_by_exchange:
// for often rewritten diagnostics only.
PersistResult persist_temp_file_exchanging(TempFile file, const std::filesystem::path& target);

struct KeptFile {
  platform::Fd handle;
  std::filesystem::path path;
};
KeptFile keep_temp_file(TempFile file);
std::filesystem::path keep_temp_dir(TempFolder folder);

// Compact JSON into ".tmp"+6 beside the target, flushed, then moved to a free name.
Status write_json_atomic(const std::filesystem::path& target, const Json& value);
Status write_json_atomic(const std::filesystem::path& target, const OrderedJson& value);

}  // namespace zuvo
