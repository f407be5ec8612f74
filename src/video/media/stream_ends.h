// Where a file's streams really end, read from its packets, and the length a call works on
// when its header says otherwise. A damaged download, a broken remux or a hostile file can
// state any length in its header (an MP4's movie header, a Matroska's Segment Duration, an
// AVI's frame count); FFmpeg reads what is there, so a render sized by the header would
// hold a picture towards a length that never comes, or report less than it was asked for.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/async.h"
#include "base/result.h"
#include "video/media/cut_timeline.h"
#include "video/media/media_info.h"

namespace zuvo {

struct EngineContext;

// On the file's clock less its start, as FFmpeg's filters see it; none where nothing of
// that stream was listed.
struct StreamEnds {
  // Where the first video stream's last picture stops being shown (the frame grid's end).
  std::optional<double> picture_end_seconds;
  // Where the first audio stream's latest packet ends.
  std::optional<double> sound_end_seconds;
};

StreamEnds stream_ends_of(const CutTimeline& timeline);

// How long what the file holds lasts: to where its last stream ends; none when nothing was
// listed (a file cut short after its index lists no packet at its end).
std::optional<double> held_length_seconds(const StreamEnds& ends);

// How far a stated length may be from what the file holds and still be its length: a
// picture at its nominal rate, and at least a camera frame FFmpeg may guess for a last
// frame (1/24 s), as an audio codec's last frame outlasts the picture by a few milliseconds.
double length_agreement_seconds(const MediaInfo& media);

// `media` as a call works on it: where what the file holds and its stated duration
// disagree by more than length_agreement_seconds, its duration becomes the held length and
// the header's claim moves to `stated_duration_seconds`. Unchanged when nothing was listed.
void bound_by_content(MediaInfo& media, const StreamEnds& ends);

// The file's last packets, from the last keyframe its index names to its end, listed by
// FFprobe (the listing a cut makes of the input's end): a whole read only of a file with a
// single keyframe. A listing that fails says nothing: the render's own checks then catch a
// file short of its header.
Task<StreamEnds> list_stream_ends(const EngineContext& context, const std::filesystem::path& file);

// `probe_media` of `relative_path` (`run_ffprobe` of `file`, already made safe) with its end
// listed beside it, bounded by what it holds: the probe of an input a call works on.
Task<Result<MediaInfo>> probe_media_content(const EngineContext& context, std::string_view relative_path);
Task<Result<MediaInfo>> run_ffprobe_content(const EngineContext& context, std::string_view display_name,
                                            const std::filesystem::path& file);

// "forged.mp4 holds 5.022 seconds of media, but its header states 1000000000 seconds",
// where `media` was bounded by what it holds; else none.
std::optional<std::string> stated_length_note(const MediaInfo& media);

// A refusal of the caller's input (ErrorKind::invalid_input) that asked for `media` until
// `asked_until_seconds`, past what it holds, with stated_length_note on top where there is
// one: a time past what a file holds is refused naming both its lengths.
Status noting_stated_length(Status checked, const MediaInfo& media, double asked_until_seconds);

// The latest end of `ranges`; 0 for none.
double latest_end_seconds(std::span<const ClipRange> ranges);

}  // namespace zuvo
