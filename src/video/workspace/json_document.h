// Reading the engine's own JSON documents back (transcripts, clip plans,
// caption styles, reports): bounded in size and strict in form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"

namespace zuvo {

inline constexpr std::uint64_t kMaxJsonDocumentBytes = 33554432;  // 32 MiB, itself accepted
inline constexpr std::string_view kJsonDocumentTooLarge = "JSON exceeds 32 MiB; refusing an unbounded load";
inline constexpr std::string_view kInvalidJsonDocument = "invalid Zuvo JSON document";

// The text of the document at an already resolved `path`, by the size rules below.
Result<std::string> read_json_document_text(const std::filesystem::path& path);

// The parsed document at an already resolved `path`. The size is checked from the
// metadata first, and the read itself stops one byte past the limit, so a file
// that grows in between is still refused. File-system errors come back unchanged;
// malformed text is kInvalidJsonDocument with the parser's message as its cause.
Result<Json> read_json_document(const std::filesystem::path& path);

// The same, read into `R`: a reader error is kInvalidJsonDocument with the reader's cause.
template <DeclaredRecord R>
Result<R> read_json_document_as(const std::filesystem::path& path) {
  const Json json = ZUVO_TRY(read_json_document(path));
  return read_record<R>(json).context(std::string(kInvalidJsonDocument));
}

// The same, read into `R` from its text, so that a fault names its line and column.
template <DeclaredRecord R>
Result<R> read_json_document_placed(const std::filesystem::path& path) {
  const std::string text = ZUVO_TRY(read_json_document_text(path));
  return read_record_text<R>(text).context(std::string(kInvalidJsonDocument));
}

}  // namespace zuvo
