/*
 * Copies a file in blocks and accepts the copy only if two independent signs agree: the byte count
 * against the size at opening, and the caller's stamp taken before and after.
 */
#include "video/capcut/guarded_copy.h"

#include <vector>

#include "base/text.h"
#include "platform/files.h"

namespace zuvo {
namespace {

constexpr std::size_t kGuardedCopyBlockBytes = 1 << 20;
constexpr std::uint32_t kPackageFileMode = 0666;

}  // namespace

Result<std::uint64_t> copy_file_guarded(const std::filesystem::path& source, const std::filesystem::path& destination,
                                        const SourceStampFunction& stamp) {
  // Taken before the source is opened, so that a change at any point of the copy falls between the
  // two stamps.
  const std::string before = ZUVO_TRY(stamp(source));
  const platform::Fd input = ZUVO_TRY(platform::open_read_only(source));
  const platform::FileStatus opened = ZUVO_TRY(platform::status_of_open_file(input.get()));
  // Created only once the source is open and measured; a source that cannot be opened leaves no
  // destination behind.
  const platform::Fd output = ZUVO_TRY(platform::create_exclusive(destination, kPackageFileMode));

  std::vector<char> block(kGuardedCopyBlockBytes);
  std::uint64_t copied = 0;
  for (;;) {
    // A read may give less than a block; only 0 ends the loop.
    const std::size_t read = ZUVO_TRY(platform::read_some(input.get(), block.data(), block.size()));
    if (read == 0) break;
    ZUVO_TRY(platform::write_all(output.get(), std::string_view(block.data(), read)));
    copied += read;
  }
  ZUVO_TRY(platform::full_flush(output.get()));

  const std::string after = ZUVO_TRY(stamp(source));
  // A source that grows from 3,000,000 to 3,000,100 bytes during the loop gives a different count;
  // one rewritten at the same size is left to the stamp.
  if (copied != opened.size_bytes || after != before) {
    return Error(std::string(kSourceChangedWhilePackaging) + display_path(destination), ErrorKind::other);
  }
  return copied;
}

}  // namespace zuvo
