/*
 * Runs the finishing steps strictly in sequence, since each needs the file or facts of the one
 * before. The caption render gives a video, its probe gives the duration, the duration gives the
 * review times, and those times drive the frame extraction. An optional playback copy then
 * replaces the captioned video as the deliverable, which is probed for the summary. The first
 * failing step ends the chain with its own error.
 */
#include "video/finish/finish_video.h"

#include "video/caption_render/render_captions.h"
#include "video/engine/engine_context.h"
#include "video/finish/finish_summary.h"
#include "video/finish/review_times.h"
#include "video/frames/frame_extraction.h"
#include "video/media/media_probe.h"
#include "video/playback/prepare_playback.h"

namespace zuvo {
namespace {

std::vector<ReviewCue> review_cues_of(const CaptionRenderReport& render) {
  std::vector<ReviewCue> cues;
  for (const auto& cue : render.cues) cues.push_back({cue.start_seconds, cue.end_seconds, !cue.text.empty()});
  return cues;
}

// Takes both parameters by value so they live in the coroutine's frame; references could dangle
// once the task is suspended and the caller has returned.
Task<Result<Json>> run_finish(EngineContext context, FinishArgs args) {
  // Checked before the render, so a bad name is refused before anything is written.
  const auto stem = output_name_stem(args.captions.output_name);
  if (!stem) co_return refusal(kFinishInvalidStem);

  auto rendering = render_captions(context, args.captions);
  auto rendered = co_await std::move(rendering);
  if (!rendered.ok()) co_return std::move(rendered).error();
  const CaptionRenderReport render = std::move(rendered).value();

  // Review times are on the output's clock, so the duration has to come from the rendered file.
  auto output_probe = probe_media(context, render.output_path);
  auto output = co_await std::move(output_probe);
  if (!output.ok()) co_return std::move(output).error();
  FinishFacts facts;
  facts.caption_render_path = render.output_path;
  facts.caption_report_path = render.report_path;
  facts.review_times_seconds =
      review_times(output->duration_seconds, review_cues_of(render), args.review_timestamps_seconds);

  // Frames come from the captioned render, even when a delivery copy follows. A stem of "talk"
  // gives the prefix "talk-review".
  auto extracting = extract_frames(context, render.output_path, facts.review_times_seconds,
                                   *stem + std::string(kReviewPrefixSuffix), true);
  auto frames = co_await std::move(extracting);
  if (!frames.ok()) co_return std::move(frames).error();
  facts.review_frame_count = frames->artifact_paths.size();
  facts.contact_sheet_path = frames->contact_sheet_path;

  // These defaults stand when no delivery copy is requested.
  facts.delivery = nullptr;
  facts.deliverable_path = render.output_path;
  if (args.delivery_mp4_name) {
    auto copying = prepare_playback(context, render.output_path, *args.delivery_mp4_name);
    auto copied = co_await std::move(copying);
    if (!copied.ok()) co_return std::move(copied).error();
    // The path must be read before the next line moves the whole result away.
    facts.deliverable_path = (*copied)["output_path"].get<std::string>();
    facts.delivery = std::move(copied).value();
  }

  auto delivered_probe = probe_media(context, facts.deliverable_path);
  auto delivered = co_await std::move(delivered_probe);
  if (!delivered.ok()) co_return std::move(delivered).error();
  facts.delivered = std::move(delivered).value();
  co_return finish_summary(render, facts, args);
}

}  // namespace

Task<Result<Json>> finish_video(const EngineContext& context, const FinishArgs& args) {
  return run_finish(context, args);
}

}  // namespace zuvo
