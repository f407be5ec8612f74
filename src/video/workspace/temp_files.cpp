/*
 * Creates randomly named temporary files and folders, ties their lifetime to owning objects, and
 * moves finished files to their final names. Creation draws names from a per-thread generator and
 * retries while exclusive creation reports a collision. An owner with a non-empty path removes its
 * entry when dropped unless told to keep it, so handing an entry on means emptying that path
 * first. The atomic JSON writers chain these parts: create beside the target, write, flush, then
 * rename; a failure on the way drops the owner and with it the temporary file.
 */
#include "video/workspace/temp_files.h"

#include <chrono>
#include <functional>
#include <thread>

#include "base/text.h"

namespace zuvo {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint32_t kMaxAttempts = 65536;
constexpr std::uint32_t kReseedAttempt = 3;

// wyrand: fast and not cryptographic; collisions are settled by exclusive creation.
class WyRand {
 public:
  explicit WyRand(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ += 0xA0761D6478BD642Full;
    const unsigned __int128 t = static_cast<unsigned __int128>(state_) * (state_ ^ 0xE7037ED1A0B428DBull);
    return static_cast<std::uint64_t>(t) ^ static_cast<std::uint64_t>(t >> 64);
  }
  WyRand fork() { return WyRand(next()); }
  // Lemire's method: the high half of output * n, redrawn while the low half is below 2^64 mod n.
  std::uint64_t below(std::uint64_t n) {
    // Unsigned wrap makes 0 - n equal 2^64 - n, so this is 2^64 mod n without a 128-bit division.
    // For the 62-letter alphabet it is 16: a draw whose low half is 0 to 15 is repeated, which
    // gives each letter the same share. n must not be zero.
    const std::uint64_t threshold = (0 - n) % n;
    while (true) {
      const unsigned __int128 product = static_cast<unsigned __int128>(next()) * n;
      if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::uint64_t>(product >> 64);
    }
  }

 private:
  std::uint64_t state_;
};

WyRand& thread_generator() {
  // Thread-local state needs no lock. The thread id is mixed in to set apart threads whose first
  // use falls on the same clock tick, and one wyrand step scatters the result into the seed.
  thread_local WyRand generator([] {
    const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto thread = static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    WyRand mixer(now ^ (thread * 0x9E3779B97F4A7C15ull));
    return mixer.next();
  }());
  return generator;
}

std::string random_name(WyRand& rng, const std::string& prefix, const std::string& suffix, std::size_t length) {
  std::string name = prefix;
  for (std::size_t i = 0; i < length; ++i) name += kAlphabet[rng.below(kAlphabet.size())];
  name += suffix;
  return name;
}

template <class Entry, class Create>
Result<Entry> creation_loop(const std::filesystem::path& base_folder, const TempBuilder& builder, Create create) {
  std::filesystem::path base = base_folder;
  // Anchors a relative folder now, because the owner later removes the entry by path and the
  // working directory may have changed by then.
  if (base.native().empty() || base.native().front() != '/') {
    base = ZUVO_TRY(platform::current_directory()) / base;
  }
  WyRand rng = thread_generator().fork();
  for (std::uint32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
    // After three collisions, attempts 0 to 2, the clock-based seed is given up for one from
    // system entropy. If that cannot be had, the old generator simply goes on.
    if (attempt == kReseedAttempt) {
      std::uint64_t seed = 0;
      if (platform::fill_entropy(&seed, sizeof seed).ok()) rng = WyRand(seed);
    }
    const auto path = base / random_name(rng, builder.prefix, builder.suffix, builder.random_length);
    Result<Entry> created = create(path);
    if (created.ok()) return created;
    const ErrorKind kind = created.error().kind();
    const bool collision = kind == ErrorKind::already_exists || kind == ErrorKind::address_in_use;
    // Only a taken name is worth another draw. With random_length 0 each attempt would build the
    // same name, so the first collision is returned at once.
    if (!collision || builder.random_length == 0) return created;
  }
  return path_error(Error("too many temporary files exist", ErrorKind::already_exists), base);
}

}  // namespace

// Lets the free functions below disarm a TempFile: with its path cleared, the destructor removes
// nothing.
struct TempFileAccess {
  static void clear(TempFile& file) { file.path_.clear(); }
  static platform::Fd take_handle(TempFile& file) { return std::move(file.handle_); }
};

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // Disposes of the file held so far under its own keep_ flag, so this must run before any
    // member is overwritten.
    remove();
    path_ = std::move(other.path_);
    // A moved-from path is not guaranteed to be empty, and a leftover one would make `other`
    // remove the file now owned here.
    other.path_.clear();
    handle_ = std::move(other.handle_);
    keep_ = other.keep_;
  }
  return *this;
}

TempFile::~TempFile() { remove(); }

void TempFile::remove() {
  // Best effort: the destructor that calls this has no way to report an error.
  if (!keep_ && !path_.empty()) (void)platform::remove_file(path_);
  path_.clear();
  handle_.reset();
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
    keep_ = other.keep_;
  }
  return *this;
}

TempFolder::~TempFolder() { remove(); }

void TempFolder::remove() {
  if (!keep_ && !path_.empty()) (void)platform::remove_tree(path_);
  path_.clear();
}

Error PersistError::into_error() && {
  const TempFile dropped = std::move(file);  // the temporary file goes with the error
  Error out = std::move(error);
  out.set_message("failed to persist temporary file: " + out.message());
  return out;
}

Error path_error(Error err, const std::filesystem::path& path) {
  err.set_message(err.message() + " at path " + utf8_lossy(path.native()));
  return err;
}

// Works on the text alone, without touching the file system. "a/b/." gives "a", "a//b" gives "a",
// "/a" gives "/", and "a" gives the empty path, which creation_loop then takes as the current
// directory.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
  std::string_view text = path.native();
  const auto drop_trailing = [&] {
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  };
  drop_trailing();
  // A "." after the first component counts for nothing.
  while (text.size() > 2 && text.ends_with("/.")) {
    text.remove_suffix(2);
    drop_trailing();
  }
  if (text.empty() || text == "/") return std::nullopt;
  const auto slash = text.rfind('/');
  if (slash == std::string_view::npos) return std::filesystem::path();
  std::string_view parent = text.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) parent = "/";
  return std::filesystem::path(parent);
}

std::string temp_entry_name(const std::string& prefix, const std::string& suffix, std::size_t random_length) {
  WyRand rng = thread_generator().fork();
  return random_name(rng, prefix, suffix, random_length);
}

Result<TempFile> open_temp_file(const std::filesystem::path& path, std::optional<std::uint32_t> permissions,
                                bool keep, bool append) {
  auto handle = platform::create_exclusive(path, permissions.value_or(0600), append);
  // path_error changes only the message, so creation_loop still sees the already_exists kind it
  // retries on.
  if (!handle.ok()) return path_error(std::move(handle).error(), path);
  return TempFile(path, std::move(handle).value(), keep);
}

Result<TempFolder> make_temp_dir(const std::filesystem::path& path, std::optional<std::uint32_t> permissions,
                                 bool keep) {
  auto made = platform::make_directory(path, permissions.value_or(0777));
  if (!made.ok()) return path_error(std::move(made).error(), path);
  return TempFolder(path, keep);
}

Result<TempFile> create_temp_file_with(const TempBuilder& builder, const std::filesystem::path& folder) {
  return creation_loop<TempFile>(folder, builder, [&](const std::filesystem::path& path) {
    return open_temp_file(path, builder.permissions, builder.keep, builder.append);
  });
}

Result<TempFile> create_temp_file_in(const std::filesystem::path& folder) {
  return create_temp_file_with(TempBuilder{}, folder);
}

Result<TempFolder> create_temp_dir_in(const TempBuilder& builder, const std::filesystem::path& parent) {
  return creation_loop<TempFolder>(parent, builder, [&](const std::filesystem::path& path) {
    return make_temp_dir(path, builder.permissions, builder.keep);
  });
}

Result<TempFolder> create_temp_entry(const TempBuilder& builder) {
  return create_temp_dir_in(builder, platform::system_temp_directory());
}

Result<TempFolder> create_scratch_dir() {
  // The system temporary folder is shared between users; speech audio and
  // transcripts must not be readable by them.
  TempBuilder builder;
  builder.permissions = 0700;
  return create_temp_entry(builder);
}

Status persist_temp_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  return replace ? platform::rename_replacing(from, to) : platform::rename_noreplace(from, to);
}

namespace {

using MoveIntoPlace = Status (*)(const std::filesystem::path&, const std::filesystem::path&);

// On failure the owner travels inside the PersistError, so the caller may try again or let it
// drop. On success the path is cleared before `file` goes out of scope; otherwise the destructor
// would act on the old name, which may by then belong to someone else.
PersistResult persist(TempFile file, const std::filesystem::path& target, MoveIntoPlace move) {
  auto moved = move(file.path(), target);
  if (!moved.ok()) return PersistError{std::move(moved).error(), std::move(file)};
  TempFileAccess::clear(file);
  return TempFileAccess::take_handle(file);
}

Status write_text_atomic(const std::filesystem::path& target, const std::string& text) {
  const auto parent = parent_folder(target);
  if (!parent) return Error("missing parent");
  // Placed beside the target so that the final rename stays within one file system.
  TempFile file = ZUVO_TRY(create_temp_file_in(*parent));
  if (auto wrote = platform::write_all(file.fd(), text); !wrote.ok()) {
    return path_error(std::move(wrote).error(), file.path());
  }
  // Flushing comes before the rename, so that the target name does not appear ahead of its
  // contents reaching storage.
  ZUVO_TRY(platform::full_flush(file.fd()));
  auto persisted = persist_temp_file_noclobber(std::move(file), target);
  if (auto* failed = std::get_if<PersistError>(&persisted)) return std::move(*failed).into_error();
  return {};
}

}  // namespace

PersistResult persist_temp_file_noclobber(TempFile file, const std::filesystem::path& target) {
  return persist(std::move(file), target, [](const std::filesystem::path& from, const std::filesystem::path& to) {
    return persist_temp_file(from, to, false);
  });
}

PersistResult persist_temp_file_replacing(TempFile file, const std::filesystem::path& target) {
  return persist(std::move(file), target, [](const std::filesystem::path& from, const std::filesystem::path& to) {
    return persist_temp_file(from, to, true);
  });
}

PersistResult persist_temp_file_exchanging(TempFile file, const std::filesystem::path& target) {
  return persist(std::move(file), target, platform::rename_replacing_by_exchange);
}

KeptFile keep_temp_file(TempFile file) {
  KeptFile kept{TempFileAccess::take_handle(file), file.path()};
  TempFileAccess::clear(file);
  return kept;
}

std::filesystem::path keep_temp_dir(TempFolder folder) {
  std::filesystem::path path = std::move(folder.path_);
  // The moved-from path need not be empty, and the destructor would remove the whole tree it still
  // names.
  folder.path_.clear();
  return path;
}

Status write_json_atomic(const std::filesystem::path& target, const Json& value) {
  return write_text_atomic(target, to_compact_json(value));
}

Status write_json_atomic(const std::filesystem::path& target, const OrderedJson& value) {
  return write_text_atomic(target, to_compact_json(value));
}

}  // namespace zuvo
