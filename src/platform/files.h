// The file-system services the engine uses, as thin calls that return Result.
// Linux stand-ins: fsync for the full flush, renameat2(RENAME_NOREPLACE) for the
// exclusive rename, TMPDIR or /tmp for the per-user temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <optional>
#include <utility>

#include "base/result.h"

namespace zuvo::platform {

// An owned file descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// A NUL byte would cut a path short at it in every system call, so that a name such as
// "clip.mp4\0.txt" would reach "clip.mp4". Such a path names nothing: every call of this
// layer fails on it as on a path that does not exist.
bool path_holds_nul(const std::filesystem::path& path);

enum class FileType { regular, directory, symlink, other };

struct FileStatus {
  FileType type = FileType::other;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::uint32_t mode = 0;
  // Identity and status-change time, for telling one state of a file from another.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;
};

Result<Fd> open_read_only(const std::filesystem::path& path);
// The same, but a link as the final component is refused (ELOOP) instead of followed.
Result<Fd> open_read_only_no_follow(const std::filesystem::path& path);
// Exclusive creation: fails with already-exists when anything is at the path, a link included.
Result<Fd> create_exclusive(const std::filesystem::path& path, std::uint32_t mode, bool append = false);
// Write-only, created when missing and truncated when present: only for files in a
// private scratch folder of this process, never for workspace files.
Result<Fd> create_or_truncate(const std::filesystem::path& path, std::uint32_t mode);
Result<std::string> read_up_to(int fd, std::size_t max_bytes);
// One read call; 0 bytes means the end of the file.
Result<std::size_t> read_some(int fd, void* buffer, std::size_t size);
Status write_all(int fd, std::string_view bytes);
// Brings the file's data to stable storage, retrying on EINTR.
Status full_flush(int fd);
// The same for a folder's entries, so a file created or removed in it stays so
// after a power loss.
Status sync_directory(const std::filesystem::path& folder);
// Sets the permission bits exactly, whatever the umask took away at creation.
Status set_file_mode(int fd, std::uint32_t mode);
Result<FileStatus> status_of_open_file(int fd);

// The entries of one folder, "." and ".." left out, in the order the system gives them.
class DirectoryListing {
 public:
  static Result<DirectoryListing> open(const std::filesystem::path& folder);
  DirectoryListing(DirectoryListing&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  DirectoryListing& operator=(DirectoryListing&&) = delete;
  ~DirectoryListing();
  // The next name, or none at the end.
  Result<std::optional<std::string>> next();

 private:
  explicit DirectoryListing(void* handle) : handle_(handle) {}
  void* handle_;
};

Status make_directory(const std::filesystem::path& path, std::uint32_t mode);
Status remove_file(const std::filesystem::path& path);
// A symbolic link at `link` (which must not exist) to `target`.
Status make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
// Removes a folder with everything in it; links are removed, never followed.
Status remove_tree(const std::filesystem::path& path);

Status rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Replaces `to` with `from` as rename_replacing does, but by exchanging the two names
// (renameat2 RENAME_EXCHANGE) and then unlinking `from`, which holds the old file by then.
// A rename over an existing file makes ext4 start writing the new file's data out at
// once (its replace-by-rename flush), milliseconds for a large file; the exchange does
// not. For files rewritten often whose loss in a crash costs little (diagnostics).
// Readers see the old or the new whole file at every moment. Where `to` does not exist
// yet or the exchange is unsupported, a plain rename_replacing.
Status rename_replacing_by_exchange(const std::filesystem::path& from, const std::filesystem::path& to);
// Test seam: take the plain rename as if the exchange were unsupported.
void force_exchange_unsupported(bool on);
// Moves without replacing anything at `to`. Prefers the system's exclusive
// rename; where that is unsupported, a hard link plus unlink of `from`.
Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Test seam: take the link-plus-unlink path as if the exclusive rename were missing.
void force_rename_link_fallback(bool on);

Result<FileStatus> status_following_links(const std::filesystem::path& path);
Result<FileStatus> status_of_link(const std::filesystem::path& path);
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);
Result<std::filesystem::path> current_directory();

Status fill_entropy(void* buffer, std::size_t size);
std::filesystem::path system_temp_directory();

}  // namespace zuvo::platform
