/*
 * Replaces a header's duration with the length the file's packets show when the two disagree. The
 * probe and a listing of the file's end run side by side; the listing is reduced to one end for
 * picture and one for sound, and the later of them bounds the probed duration. The replaced
 * duration is kept in the media info, where the notes on refused times later find it.
 */
#include "video/media/stream_ends.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/run_alongside.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/frame_rate.h"
#include "video/media/listing_intervals.h"
#include "video/media/media_probe.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

// FFmpeg may guess a last frame as long as a frame at 24 fps, and a container rounds its
// length to its own clock.
constexpr double kGuessedFrameSeconds = 1.0 / 24;
// Added on top of the frame allowance, not compared with it.
constexpr double kContainerRoundingSeconds = 0.005;

Task<StreamEnds> listed_ends(Task<Result<CutTimeline>> listing) {
  auto listed = co_await std::move(listing);
  // A failed listing becomes empty ends, which give no held length, so the probe's result goes
  // through unchanged.
  if (!listed.ok()) co_return StreamEnds{};
  co_return stream_ends_of(*listed);
}

Task<Result<MediaInfo>> probe_and_list(Task<Result<MediaInfo>> probing, Task<StreamEnds> listing) {
  auto both = run_alongside(std::move(probing), std::move(listing));
  auto done = co_await std::move(both);
  // Only the probe can fail the call here, since listed_ends has already turned its own failure
  // into a plain value.
  auto [media, ends] = ZUVO_CO_TRY(std::move(done));
  bound_by_content(media, ends);
  co_return std::move(media);
}

}  // namespace

StreamEnds stream_ends_of(const CutTimeline& timeline) {
  StreamEnds ends;
  if (timeline.frames) ends.picture_end_seconds = timeline.frames->end_seconds;
  ends.sound_end_seconds = timeline.audio_end_seconds;
  return ends;
}

std::optional<double> held_length_seconds(const StreamEnds& ends) {
  // With one end missing the other decides; with both missing this returns the empty sound end,
  // which is none.
  if (!ends.picture_end_seconds) return ends.sound_end_seconds;
  if (!ends.sound_end_seconds) return ends.picture_end_seconds;
  return std::max(*ends.picture_end_seconds, *ends.sound_end_seconds);
}

double length_agreement_seconds(const MediaInfo& media) {
  // At 10 fps the picture's 0.1 s wins and the allowance is 0.105 s. At 30 fps, or without video,
  // the guessed frame wins: about 0.0467 s.
  const double picture = media.has_video ? frame_seconds_of(media) : 0;
  return std::max(picture, kGuessedFrameSeconds) + kContainerRoundingSeconds;
}

void bound_by_content(MediaInfo& media, const StreamEnds& ends) {
  const auto held = held_length_seconds(ends);
  // A held length of zero, below zero or not finite never replaces the stated one.
  if (!held || !std::isfinite(*held) || *held <= 0) return;
  // A stated duration that is not finite skips the comparison and is replaced. At 30 fps, 10 s
  // stated against 9.97 s held agrees; against 5 s it does not.
  if (std::isfinite(media.duration_seconds) &&
      std::fabs(media.duration_seconds - *held) <= length_agreement_seconds(media)) {
    return;
  }
  // Saved before the overwrite. Its presence is also what tells stated_length_note that the
  // duration was replaced.
  media.stated_duration_seconds = media.duration_seconds;
  media.duration_seconds = *held;
}

Task<StreamEnds> list_stream_ends(const EngineContext& context, const std::filesystem::path& file) {
  // The interval starts past any end and has no end of its own, so the listing covers the file's
  // tail.
  std::vector<ListingInterval> to_the_end = {{kPastAnyEndSeconds, std::nullopt}};
  return listed_ends(probe_cut_timeline(context, file, true, std::move(to_the_end), ListedStreams::all));
}

Task<Result<MediaInfo>> probe_media_content(const EngineContext& context, std::string_view relative_path) {
  const auto file = resolve_video_input(context.workspace_root, relative_path);
  // The probe reports why the path does not resolve.
  if (!file.ok()) return probe_media(context, relative_path);
  return probe_and_list(probe_media(context, relative_path), list_stream_ends(context, *file));
}

Task<Result<MediaInfo>> run_ffprobe_content(const EngineContext& context, std::string_view display_name,
                                            const std::filesystem::path& file) {
  // The path is used as given, without the workspace lookup that probe_media_content does.
  return probe_and_list(run_ffprobe(context, display_name, file), list_stream_ends(context, file));
}

double latest_end_seconds(std::span<const ClipRange> ranges) {
  double latest = 0;
  for (const auto& range : ranges) latest = std::max(latest, range.end_seconds);
  return latest;
}

std::optional<std::string> stated_length_note(const MediaInfo& media) {
  if (!media.stated_duration_seconds) return std::nullopt;
  return media.path + " holds " + seconds_in_message(media.duration_seconds) + " of media, but its header states " +
         seconds_in_message(*media.stated_duration_seconds);
}

Status noting_stated_length(Status checked, const MediaInfo& media, double asked_until_seconds) {
  if (checked.ok() || checked.error().kind() != ErrorKind::invalid_input) return checked;
  // With 5 s held, a refused request until 3 s keeps its error as it is, since the length did not
  // cause it; one until 5 s or 8 s gets the note.
  if (asked_until_seconds < media.duration_seconds) return checked;
  const auto note = stated_length_note(media);
  if (!note) return checked;
  return std::move(checked).error().context(*note);
}

}  // namespace zuvo
