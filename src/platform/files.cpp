/*
 * Wraps Linux file calls so that failures come back as errno-based errors instead of exceptions or
 * return codes. Calls that take a path first refuse one with a NUL in it, then make the system
 * call; opened descriptors leave as an owning Fd, while calls on an open file borrow a plain
 * number. Tree removal works through folder descriptors with two functions that call each other.
 * The renames have fallbacks, steered by three process-wide flags.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace zuvo::platform {
namespace {

// Has to run right after the failed call, since any later library call may change errno.
Error last_error() { return Error::from_errno(errno); }

Error no_such_path() { return Error::from_errno(ENOENT); }

// Set once the kernel has shown that it lacks renameat2, and not cleared after that, so later
// moves go straight to the link. The two flags below are switched by the test seams alone, so
// turning a seam off does not lose what was learned here.
std::atomic<bool> exclusive_rename_unsupported{false};
std::atomic<bool> forced_link_fallback{false};
std::atomic<bool> forced_exchange_unsupported{false};

// Sockets, pipes and devices match none of the tests and stay `other`.
FileStatus to_status(const struct stat& st) {
  FileStatus status;
  if (S_ISREG(st.st_mode)) {
    status.type = FileType::regular;
  } else if (S_ISDIR(st.st_mode)) {
    status.type = FileType::directory;
  } else if (S_ISLNK(st.st_mode)) {
    status.type = FileType::symlink;
  }
  status.size_bytes = static_cast<std::uint64_t>(st.st_size);
  status.modified_seconds = st.st_mtim.tv_sec;
  status.modified_nanoseconds = st.st_mtim.tv_nsec;
  // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
  status.mode = st.st_mode & 07777;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.changed_seconds = st.st_ctim.tv_sec;
  status.changed_nanoseconds = st.st_ctim.tv_nsec;
  return status;
}

Status remove_tree_at(int parent_fd, const char* name);

// Takes over `dir_fd`: once fdopendir succeeds, closedir closes it, and on failure it is closed
// here. One entry that cannot be removed does not stop the others; the first error is the one
// kept.
Status remove_directory_contents(int dir_fd) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    // Saved before close, which may set errno itself.
    const Error error = last_error();
    close(dir_fd);
    return error;
  }
  Status result;
  while (struct dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is resolved from the open folder, so the removal stays in it even if the path
    // leading there is renamed meanwhile.
    auto removed = remove_tree_at(dirfd(dir), entry->d_name);
    if (!removed.ok() && result.ok()) result = std::move(removed);
  }
  closedir(dir);
  return result;
}

// Tries a plain unlink first, which removes files and links without asking for their type. Only
// when that is refused in the way a folder is does it open the name, empty it and remove it.
Status remove_tree_at(int parent_fd, const char* name) {
  if (unlinkat(parent_fd, name, 0) == 0) return {};
  // Linux answers EISDIR for a folder, POSIX names EPERM. EPERM may also mean a file that must not
  // be removed; the O_DIRECTORY open then fails.
  if (errno != EISDIR && errno != EPERM) return last_error();
  const int dir_fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return last_error();
  auto contents = remove_directory_contents(dir_fd);
  if (unlinkat(parent_fd, name, AT_REMOVEDIR) != 0) return last_error();
  return contents;
}

}  // namespace

bool path_holds_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this check a self-move would close the descriptor and leave the object empty.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() { reset(); }

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number keeps a second reset or the destructor from closing it again, when it
  // may already belong to another file.
  fd_ = -1;
}

Result<Fd> open_read_only(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return no_such_path();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  return Fd(fd);
}

Result<Fd> open_read_only_no_follow(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return no_such_path();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return last_error();
  return Fd(fd);
}

Result<Fd> create_exclusive(const std::filesystem::path& path, std::uint32_t mode, bool append) {
  if (path_holds_nul(path)) return no_such_path();
  int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
  // With O_APPEND each write lands at the current end of the file, wherever the offset stands.
  if (append) flags |= O_APPEND;
  const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  if (fd < 0) return last_error();
  return Fd(fd);
}

Result<Fd> create_or_truncate(const std::filesystem::path& path, std::uint32_t mode) {
  if (path_holds_nul(path)) return no_such_path();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return last_error();
  return Fd(fd);
}

// May return fewer bytes than asked for before the end. An interrupted call is reported as an
// error here, not repeated.
Result<std::size_t> read_some(int fd, void* buffer, std::size_t size) {
  const ssize_t got = ::read(fd, buffer, size);
  if (got < 0) return last_error();
  return static_cast<std::size_t>(got);
}

// Reads on through short reads until the end or the limit. A longer file is cut at `max_bytes`
// without an error. With a limit of 100000 the first read asks for 65536 bytes and, if it gets
// them all, the next for 34464.
Result<std::string> read_up_to(int fd, std::size_t max_bytes) {
  std::string out;
  char buffer[65536];
  while (out.size() < max_bytes) {
    const std::size_t want = std::min(sizeof buffer, max_bytes - out.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// One write may accept only part of the bytes: if 4 of 10 are taken, the next call offers the
// remaining 6. After an error, some of the bytes may already be in the file.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (wrote == 0) return Error("failed to write whole buffer");  // a write that accepts nothing
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

Status full_flush(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

Status set_file_mode(int fd, std::uint32_t mode) {
  while (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

Result<FileStatus> status_of_open_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return last_error();
  return to_status(info);
}

// fsync needs a descriptor, so the folder is opened just for this; O_DIRECTORY makes any other
// kind of file fail.
Status sync_directory(const std::filesystem::path& folder) {
  if (path_holds_nul(folder)) return no_such_path();
  int fd = -1;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  const Fd opened(fd);
  return full_flush(opened.get());
}

Result<DirectoryListing> DirectoryListing::open(const std::filesystem::path& folder) {
  if (path_holds_nul(folder)) return no_such_path();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return last_error();
  return DirectoryListing(dir);
}

DirectoryListing::~DirectoryListing() {
  // The handle is null after a move, and then there is nothing to close.
  if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
}

Result<std::optional<std::string>> DirectoryListing::next() {
  while (true) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = ::readdir(static_cast<DIR*>(handle_));
    if (entry == nullptr) {
      if (errno != 0) return last_error();
      return std::optional<std::string>();
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") return std::optional<std::string>(std::string(name));
  }
}

Status make_directory(const std::filesystem::path& path, std::uint32_t mode) {
  if (path_holds_nul(path)) return no_such_path();
  // The umask still takes bits away from `mode`, and the parent folder must exist.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return last_error();
  return {};
}

Status remove_file(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return no_such_path();
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

Status make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  // The target need not exist. Its text is stored as given, so a relative one is resolved from the
  // link's own folder.
  if (path_holds_nul(target) || path_holds_nul(link)) return no_such_path();
  if (::symlink(target.c_str(), link.c_str()) != 0) return last_error();
  return {};
}

Status remove_tree(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return no_such_path();
  // AT_FDCWD makes a relative path start at the current directory, as in the calls that take no
  // folder descriptor.
  return remove_tree_at(AT_FDCWD, path.c_str());
}

Status rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (path_holds_nul(from) || path_holds_nul(to)) return no_such_path();
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

Status rename_replacing_by_exchange(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (path_holds_nul(from) || path_holds_nul(to)) return no_such_path();
  if (forced_exchange_unsupported.load() ||
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
    // No file at `to` yet (ENOENT), or a file system or kernel without the exchange:
    // the plain rename tells its own error if it fails too.
    return rename_replacing(from, to);
  }
  if (::unlink(from.c_str()) == 0) return {};
  // A folder at `to`, which a rename would not replace, cannot be unlinked: put it back.
  const Error error = last_error();
  ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
  // This is the unlink's error, saved before the exchange back could change errno.
  return error;
}

void force_exchange_unsupported(bool on) { forced_exchange_unsupported.store(on); }

Status rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (path_holds_nul(from) || path_holds_nul(to)) return no_such_path();
  if (!forced_link_fallback.load() && !exclusive_rename_unsupported.load()) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    // ENOSYS holds for the whole kernel and is remembered. EINVAL can come from a file system
    // without the flag, so only this call falls back and another mount still gets the exclusive
    // rename. Other errors, such as EEXIST, are the answer itself.
    if (error == ENOSYS) {
      exclusive_rename_unsupported.store(true);
    } else if (error != EINVAL) {
      return Error::from_errno(error);
    }
  }
  // link fails with EEXIST when `to` is taken, which keeps the promise not to replace. Folders
  // cannot be hard-linked on Linux, so they cannot be moved this way.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  ::unlink(from.c_str());  // the move counts as done even if the old name stays
  return {};
}

void force_rename_link_fallback(bool on) { forced_link_fallback.store(on); }

Result<FileStatus> status_following_links(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return no_such_path();
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return last_error();
  return to_status(st);
}

// Describes a link itself, so the type can be `symlink`; the function above reports what the link
// leads to.
Result<FileStatus> status_of_link(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return no_such_path();
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return last_error();
  return to_status(st);
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  if (path_holds_nul(path)) return no_such_path();
  // Given a null buffer, realpath allocates the result, which is freed after the copy. Every
  // component of the path must exist.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return last_error();
  std::filesystem::path out(resolved);
  ::free(resolved);
  return out;
}

Result<std::filesystem::path> current_directory() {
  // A null buffer with size 0 lets glibc allocate as much as the name needs.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return last_error();
  std::filesystem::path out(cwd);
  ::free(cwd);
  return out;
}

Status fill_entropy(void* buffer, std::size_t size) {
  // getentropy refuses more than 256 bytes in one call, so larger buffers must be filled in parts
  // by the caller.
  if (::getentropy(buffer, size) != 0) return last_error();
  return {};
}

std::filesystem::path system_temp_directory() {
  // Read afresh at each call and taken as it stands, with no check that the folder exists.
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr) return tmpdir;
  return "/tmp";
}

}  // namespace zuvo::platform
