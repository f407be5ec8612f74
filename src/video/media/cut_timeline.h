// What a cut needs to know of its input beyond the media probe: where every video frame
// starts (the frame grid) and how the audio's samples are laid out. One FFprobe run,
// measured as an `inspect` stage; its answer is read by a pure function.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/media/frame_grid.h"
#include "video/media/listing_intervals.h"
#include "video/media/media_info.h"
#include "video/media/pcm_format.h"

namespace zuvo {

struct EngineContext;

// Which streams a listing reads: all of them, or the first video stream alone, for an input
// whose sound is never used (a stream FFprobe cannot describe then fails nothing).
enum class ListedStreams { all, first_video };

struct CutTimeline {
  // The first video stream's frames; none when not asked for or the file has no video.
  std::optional<FrameGrid> frames;
  // The first audio stream's layout; none when the file has no audio.
  std::optional<AudioLayout> audio;
  // Where the first audio stream's last listed packet ends, on the frames' clock; none
  // when packets were not listed or it has none.
  std::optional<double> audio_end_seconds;
  // What was listed, for its cost: the intervals (none for the whole file) and how many
  // packets of every stream they held.
  std::vector<ListingInterval> intervals;
  std::size_t listed_packets = 0;
};

// Where a range may reach past the input's last frame, that frame held on screen: as far as
// its sound goes, or not at all without sound. `timeline` has frames.
double picture_held_until(const MediaInfo& input, const CutTimeline& timeline);

// The file's start time, duration and format, each stream's type, time base, audio layout
// and DURATION tag, and, when
// `with_frames`, every packet's stream type and index, times and flags, one line each with
// its keys ("packet|codec_type=video|stream_index=0|pts=512|dts=0|duration=512|flags=__"):
// of the whole file, or of `intervals` only ("-read_intervals"), with each packet's
// position in the file. Of the first video stream only, `-select_streams v:0`, when `streams`
// says so.
platform::ChildCommand cut_timeline_command(const std::filesystem::path& ffprobe, const std::filesystem::path& file,
                                            bool with_frames, std::span<const ListingInterval> intervals = {},
                                            ListedStreams streams = ListedStreams::all);

// Times are the file's less its start time, as FFmpeg's filters see them. Packets flagged
// for discard (outside an edit list) give no frame; a packet without a pts takes its dts.
// The last frame ends after its duration, or, without one, as long after its start as the
// frame before it; in Matroska and WebM (last_picture_shown_to_file_end) where the file's
// duration or else the stream's DURATION tag says, when that is after the last frame's
// start, as far as the sound really runs (held_picture_end). The audio ends where its
// latest packet does (after its duration, when it has one). An answer listed by
// `intervals` gives a grid with its listed spans.
Result<CutTimeline> cut_timeline_from_ffprobe(std::string_view answer, std::span<const ListingInterval> intervals = {});

// Copies what it uses into the task. The answer is read as it streams, so only the video
// packets' times and the sound's end are held, never the listing. Intervals are listed
// only `with_frames`.
Task<Result<CutTimeline>> probe_cut_timeline(const EngineContext& context, const std::filesystem::path& file,
                                             bool with_frames, std::vector<ListingInterval> intervals = {},
                                             ListedStreams streams = ListedStreams::all);

// The frames listed around `ranges` (listing_intervals), decided from the request alone so
// it runs beside the input probe; the whole file when the ranges give no intervals. Beside
// it FFprobe finds where each interval's seek lands; when reading from there would read
// more than the whole file, the listing is stopped (or set aside, when it ended first) and
// the intervals whose reads overlap are listed joined instead (cheaper_intervals).
Task<Result<CutTimeline>> probe_cut_timeline_around(const EngineContext& context, const std::filesystem::path& file,
                                                    std::span<const ClipRange> ranges,
                                                    ListedStreams streams = ListedStreams::all);

// After the input probe, with `ranges` checked: a listing around them when its grid decides
// every range (frame_grid_decides) and the input seeks exactly (its container's timestamps
// are what the intervals assume), else the whole listing, run now. A whole listing, and
// its failure, is returned as it is.
Task<Result<CutTimeline>> whole_listing_unless_decided(EngineContext context, std::filesystem::path file,
                                                       std::vector<ClipRange> ranges, MediaInfo input,
                                                       Result<CutTimeline> listed,
                                                       ListedStreams streams = ListedStreams::all);

}  // namespace zuvo
