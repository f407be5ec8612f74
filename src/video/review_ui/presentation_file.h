// The presentation file of a review page ("{stem}-presentation.json"): found inside the
// workspace and bounded before it is read, then parsed as the page's rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "base/result.h"
#include "video/audio_review/presentation_row.h"

namespace zuvo {

struct EngineContext;

inline constexpr std::size_t kMaxPresentationBytes = 100'000;

struct Presentation {
  std::string source_sha256;
  // In page order.
  std::vector<Row> rows;

  static constexpr std::string_view record_name = "Presentation";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{field("source_sha256", &Presentation::source_sha256, ""),
                      field("rows", &Presentation::rows, "")};
  }
};

// The path rule, the canonical file inside the canonical workspace root and at most
// 100,000 bytes ("invalid presentation path or size"; a missing file: the system error),
// then the file's bytes. Nothing is read from a file that is too large.
Result<std::string> read_presentation_file(const EngineContext& context, std::string_view presentation_path);

// Strict JSON into a `Presentation`: a repeated or unknown key is refused by the reader.
Result<Presentation> parse_presentation(std::string_view text);

}  // namespace zuvo
