/*
 * Offers still-frame extraction as a tool. The handler unpacks its arguments for extract_frames,
 * awaits the result and serialises it with write_record, or returns the error.
 */
#include "video/tools/video_extract_frames.h"

#include "video/args/extract_frames_args.h"
#include "video/engine/engine_context.h"
#include "video/frames/frame_extraction.h"

namespace zuvo {
namespace {

constexpr std::string_view kExtractFramesDescription =
    "Extract JPEG review frames at explicit timestamps: up to 12, or up to 36 with contact_sheet=true, which also "
    "writes one labelled grid image. Review the single contact sheet instead of opening every frame; open full-size "
    "frames only for fine legibility checks. Creates new artifacts and never overwrites existing files.";

Task<OperationOutcome> video_extract_frames(SharedContext context, ExtractFramesArgs args) {
  // The path, timestamps and prefix are moved out, so args must not be read for them after this
  // call. Only the contact sheet flag is passed without a move.
  auto extracting = extract_frames(*context, std::move(args.input_path), std::move(args.timestamps_seconds),
                                   std::move(args.output_prefix), args.contact_sheet);
  auto extracted = co_await std::move(extracting);
  if (!extracted.ok()) co_return std::move(extracted).error();
  // The result is a record type, so write_record builds the answer here in place of an OrderedJson
  // wrapper.
  co_return write_record(extracted.value());
}

}  // namespace

ToolRegistration video_extract_frames_tool() {
  return make_tool<ExtractFramesArgs>("video_extract_frames", kExtractFramesDescription,
                                      kWritingHints, video_extract_frames);
}

}  // namespace zuvo
