/*
 * Reads a client's configuration and replaces it as a whole instead of editing it in place. A
 * caller reads the file first, derives the new text from those bytes and hands both to the writer,
 * which takes the first read as the state it expects to find. The writer creates the folder, saves
 * the old bytes, prepares the replacement beside the target and reads the configuration once more
 * before the swap. A failure before the swap leaves the configuration as it was, though a finished
 * backup may remain.
 */
#include "pellan/client_config_file.h"

#include <limits>
#include <utility>
#include <variant>

#include "base/text.h"
#include "platform/files.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/workspace/temp_files.h"

namespace zuvo::pellan {
namespace {

// Writes `bytes` into a new temporary file and brings them to storage.
Status fill_and_flush(const TempFile& file, std::string_view bytes) {
  if (auto wrote = platform::write_all(file.fd(), bytes); !wrote.ok()) {
    return std::move(wrote).error().context("cannot write " + display_path(file.path()));
  }
  return std::move(platform::full_flush(file.fd())).context("cannot flush " + display_path(file.path()));
}

// The backup is kept only once it holds every byte: a failed copy leaves nothing behind.
Status back_up(const std::filesystem::path& folder, const std::string& original) {
  TempBuilder builder;
  builder.prefix = "config-before-zuvo-";
  builder.suffix = ".backup";
  TempFile backup = ZUVO_TRY(create_temp_file_with(builder, folder));
  ZUVO_TRY(fill_and_flush(backup, original));
  const KeptFile kept = keep_temp_file(std::move(backup));
  write_diagnostic_line("Configuration backup: " + display_path(kept.path));
  return ok_status();
}

}  // namespace

Result<std::optional<std::string>> read_client_config(const std::filesystem::path& path) {
  const auto status = platform::status_of_link(path);
  // Only a missing entry counts as "no configuration". Another lookup error falls through to the
  // open below, whose own failure is then reported with the path.
  if (!status.ok() && status.error().kind() == ErrorKind::not_found) return std::optional<std::string>();
  if (status.ok() && status->type == platform::FileType::symlink) {
    return Error("Configuration is a symlink; choose its owner explicitly before setup: " + display_path(path),
                 ErrorKind::invalid_input);
  }
  auto file = platform::open_read_only(path);
  if (!file.ok()) {
    // Removed between the look and the open: still a missing file.
    if (file.error().kind() == ErrorKind::not_found) return std::optional<std::string>();
    return std::move(file).error().context("cannot read " + display_path(path));
  }
  auto bytes = platform::read_up_to(file->get(), std::numeric_limits<std::size_t>::max());
  if (!bytes.ok()) return std::move(bytes).error().context("cannot read " + display_path(path));
  return std::optional<std::string>(std::move(bytes).value());
}

Status write_config_with_backup(const std::filesystem::path& path, const std::optional<std::string>& original,
                                std::string_view content, const BeforeReread& before_reread) {
  const auto folder = parent_folder(path);
  if (!folder) return Error("missing config parent", ErrorKind::invalid_input);
  ZUVO_TRY(create_folder_with_parents(*folder));
  if (original) ZUVO_TRY(back_up(*folder, *original));

  // Created in the target's own folder, so the last step can be a rename within one file system,
  // which swaps the file in one go.
  TempFile replacement = ZUVO_TRY(create_temp_file_with(TempBuilder{}, *folder));
  std::string text(content);
  text += '\n';
  ZUVO_TRY(fill_and_flush(replacement, text));
  if (before_reread) before_reread();

  // A client or another setup that wrote meanwhile wins; the replacement goes with `replacement`.
  const auto now = ZUVO_TRY(read_client_config(path));
  // Compares presence as well as bytes: a file that was missing at the start and is now there but
  // empty counts as changed, because none differs from "".
  if (now != original) {
    return Error("Configuration changed during setup; please close the client and retry", ErrorKind::other);
  }
  auto persisted = persist_temp_file_replacing(std::move(replacement), path);
  if (auto* failed = std::get_if<PersistError>(&persisted)) {
    return std::move(*failed).into_error().context("cannot replace " + display_path(path));
  }
  return ok_status();
}

Status create_folder_with_parents(const std::filesystem::path& folder) {
  if (folder.empty()) return ok_status();  // the current folder
  std::error_code error;
  // An existing folder is no error for `create_directories`, so a repeated setup passes here.
  std::filesystem::create_directories(folder, error);
  if (error) return Error::from_error_code(error).context("cannot create " + display_path(folder));
  return ok_status();
}

}  // namespace zuvo::pellan
