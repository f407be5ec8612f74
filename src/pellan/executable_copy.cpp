/*
 * Copies a program's bytes and permission bits into a file created with mode 0700. Both entry
 * points share the byte loop and differ in how the target appears: one creates it directly and
 * refuses an existing file, the other fills a temporary file and renames it into place.
 */
#include "pellan/executable_copy.h"

#include <array>
#include <string_view>
#include <variant>

#include "base/text.h"
#include "platform/files.h"
#include "video/workspace/temp_files.h"

namespace zuvo::pellan {
namespace {

// Keeps the access, set-ID and sticky bits and drops higher ones such as a file type: 0100755
// becomes 0755.
constexpr std::uint32_t kPermissionBits = 07777;

// The whole source into `to`, then its permission bits.
Status copy_program_bytes(const std::filesystem::path& source, int to) {
  const platform::Fd from = ZUVO_TRY(platform::open_read_only(source));
  const platform::FileStatus status = ZUVO_TRY(platform::status_of_open_file(from.get()));
  std::array<char, 65536> buffer{};
  while (true) {
    auto got = platform::read_some(from.get(), buffer.data(), buffer.size());
    if (!got.ok()) {
      // An interrupted read delivered nothing, so repeating it loses no bytes.
      if (got.error().kind() == ErrorKind::interrupted) continue;
      return std::move(got).error();
    }
    if (*got == 0) break;
    ZUVO_TRY(platform::write_all(to, std::string_view(buffer.data(), *got)));
  }
  // The mode is set last, so an unfinished copy stays accessible to its owner only.
  return platform::set_file_mode(to, status.mode & kPermissionBits);
}

Error copy_failed(Error cause, const std::filesystem::path& source, const std::filesystem::path& target) {
  return std::move(cause).context("cannot copy " + display_path(source) + " to " + display_path(target));
}

}  // namespace

Status copy_executable_new(const std::filesystem::path& source, const std::filesystem::path& target) {
  // An existing target fails here and returns at once, so the removal below only concerns a file
  // this call created.
  platform::Fd copy = ZUVO_TRY(platform::create_exclusive(target, 0700));
  if (auto copied = copy_program_bytes(source, copy.get()); !copied.ok()) {
    copy.reset();
    (void)platform::remove_file(target);
    return copy_failed(std::move(copied).error(), source, target);
  }
  return ok_status();
}

Status copy_executable_replacing(const std::filesystem::path& source, const std::filesystem::path& target) {
  TempBuilder builder;
  // For the target "bin/worker" the temporary name starts with ".worker-" and lies in "bin" too,
  // which keeps the final rename within one folder.
  builder.prefix = "." + target.filename().native() + "-";
  builder.permissions = 0700;
  auto created = create_temp_file_with(builder, parent_folder(target).value_or(std::filesystem::path(".")));
  if (!created.ok()) return copy_failed(std::move(created).error(), source, target);
  // Dropped on any failure below, which removes it.
  TempFile copy = std::move(created).value();
  Status copied = copy_program_bytes(source, copy.fd());
  // Flushed before the rename, so the target's name does not come to stand for bytes that are
  // still unwritten.
  if (copied.ok()) copied = platform::full_flush(copy.fd());
  if (!copied.ok()) return copy_failed(std::move(copied).error(), source, target);
  auto persisted = persist_temp_file_replacing(std::move(copy), target);
  if (auto* failed = std::get_if<PersistError>(&persisted)) {
    return copy_failed(std::move(*failed).into_error(), source, target);
  }
  // The handle handed back closes here, before anyone can start the copy.
  return ok_status();
}

}  // namespace zuvo::pellan
