/*
 * Turns a settled request into a JSON value that can be run again. It is built as a fresh value,
 * so the changes for a replay leave the caller's request as it was.
 */
#include "video/caption_render/caption_request_value.h"

#include "base/record.h"
#include "video/workspace/temp_files.h"

namespace zuvo {
namespace {

constexpr std::string_view kRetryNamePrefix = "caption-retry-";
constexpr std::size_t kRetryRandomLength = 6;

}  // namespace

Json creative_request_to_value(const RenderCaptionsArgs& request) {
  Json out = to_generic_value(write_record(request));
  // Set after the record is written, so an absent quality is replaced by the one in effect.
  out["quality"] = std::string(enum_word(effective_quality(request.quality)));
  return out;
}

std::string caption_retry_name(std::string_view extension) {
  // Appended rather than `"." + std::string(...)`, which g++ 12 misreads as an overflow in some unity batches.
  std::string suffix = ".";
  suffix += extension;
  return temp_entry_name(std::string(kRetryNamePrefix), suffix, kRetryRandomLength);
}

Json replayable_caption_request(const RenderCaptionsArgs& request, const std::string& retry_name) {
  Json out = creative_request_to_value(request);
  out["output_name"] = retry_name;
  for (Json& layer : out["layers"]) {
    // The layers' cues already hold the transcribed words by the time the request is written, so a
    // replay need not transcribe.
    layer["transcribe"] = false;
    layer.erase("transcript_path");
    layer.erase("words_per_cue");
    layer.erase("style_path");
  }
  return out;
}

}  // namespace zuvo
