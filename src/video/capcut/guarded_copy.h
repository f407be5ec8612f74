// A byte copy into a new file that proves its source held still while it was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvo {

inline constexpr std::string_view kSourceChangedWhilePackaging =
    "source changed while packaging; incomplete copy retained at ";

// The stamp that tells one state of a source from another (`compute_source_stamp`).
using SourceStampFunction = std::function<Result<std::string>(const std::filesystem::path&)>;

// Copies `source` into `destination`, created exclusively (0666 under the umask), and
// flushes the copy to storage. Gives the number of bytes copied when that is the size the
// open source had and the source's stamp is the same after the copy as before it;
// otherwise kSourceChangedWhilePackaging and the destination. Nothing is removed on any
// failure: a destination this call created stays for the caller to look at.
Result<std::uint64_t> copy_file_guarded(const std::filesystem::path& source, const std::filesystem::path& destination,
                                        const SourceStampFunction& stamp);

}  // namespace zuvo
