/*
 * Plans a whole cut before anything runs: which frames and samples to keep, how the input is read,
 * the filter graph and the encoder's arguments. plan_keep_range_render checks the request, settles
 * the ranges, then lets the picture, sound and timing steps each fill their part of one
 * KeepRangePlan. Later steps read what earlier ones left there, so their order is fixed. The three
 * argument builders at the end only read the finished plan, and an optional left empty there drops
 * its arguments.
 */
#include "video/keep_range/render_plan.h"

#include <cmath>
#include <limits>

#include "video/encoding/encoder_selection.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/retiming_filters.h"
#include "video/keep_range/filter_graphs.h"
#include "video/media/picture_pacing.h"

namespace zuvo {
namespace {

constexpr std::string_view kJoinsNeedNormalSpeed = "cleanup joins require video/audio at normal speed";

// An audio context keeps the ranges as asked, to the sample.
std::vector<GridRange> ranges_as_asked(const std::vector<ClipRange>& ranges) {
  std::vector<GridRange> out;
  out.reserve(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) out.push_back({ranges[i], 0, 0, i});
  return out;
}

std::int64_t samples_in(double seconds, std::uint32_t sample_rate) {
  // Rounds to the nearest sample, so 0.5 seconds at 48000 Hz is 24000.
  return static_cast<std::int64_t>(std::llround(seconds * sample_rate));
}

// Where each piece's samples lie in the input, for planning its reads.
std::vector<ClipRange> piece_times(std::span<const AudioPiece> pieces, std::uint32_t sample_rate) {
  std::vector<ClipRange> out;
  out.reserve(pieces.size());
  const double rate = sample_rate;
  for (const auto& piece : pieces) {
    out.push_back({static_cast<double>(piece.source_start) / rate,
                   static_cast<double>(piece.source_start + piece.length) / rate});
  }
  return out;
}

}  // namespace

// The crossfade at a join is the one requested after the range on its left, found by that range's
// place in the request. If only ranges 0 and 2 of three are present, their single join takes
// requested[0]. The last range has no join after it, so its index is never looked up.
std::vector<double> cut_join_crossfades(std::span<const GridRange> ranges, std::span<const double> requested) {
  std::vector<double> out;
  for (std::size_t k = 0; k + 1 < ranges.size(); ++k) out.push_back(requested[ranges[k].requested_index]);
  return out;
}

namespace {

// What the request and the input allow before anything is planned.
Status check_joins_and_listing(const KeepRangeRequest& request, const MediaInfo& input, const KeepRangePlan& plan,
                               const CutTimeline& timeline) {
  // Crossfades are refused for a single-range audio context, an input without audio or a retimed
  // cut, before their lengths are checked against the ranges.
  if (const auto* crossfades = std::get_if<Crossfades>(&request.joins)) {
    const bool single_audio_context = plan.audio_only && request.keep_ranges.size() == 1;
    if (single_audio_context || !input.has_audio || plan.retimed) {
      return Error(std::string(kJoinsNeedNormalSpeed), ErrorKind::invalid_input);
    }
    ZUVO_TRY(check_crossfade_joins(request.keep_ranges, crossfades->seconds));
  }
  // This check and the next are what let the later steps dereference the audio layout and the
  // frame grid without testing them again.
  if (input.has_audio && !timeline.audio) {
    return Error("the input's audio layout was not read", ErrorKind::invalid_input);
  }
  if (!plan.audio_only && !timeline.frames) {
    return Error("the input's frame times were not read", ErrorKind::invalid_input);
  }
  return {};
}

// The frames each range keeps (none for M4A) and the ranges as cut: those frames' time and,
// at the end, the sound the input holds past its last frame.
struct CutFrames {
  std::vector<GridRange> frames;
  std::vector<GridRange> kept;
};

// Fills owed_ranges and cut_ranges in the plan as well as returning the frames. The frames stay
// apart from the kept ranges because the picture is built from the former and the sound from the
// latter.
Result<CutFrames> cut_on_the_frame_grid(const KeepRangeRequest& request, const MediaInfo& input,
                                        const CutTimeline& timeline, KeepRangePlan& plan) {
  const auto& ranges = request.keep_ranges;
  CutFrames cut;
  if (plan.audio_only) {
    cut.kept = ranges_as_asked(ranges);
    plan.owed_ranges = cut_ranges(cut.kept);
  } else {
    const FrameGrid& grid = *timeline.frames;
    cut.frames = ZUVO_TRY(snap_to_frame_grid(ranges, grid, frame_seconds_of(input)));
    // The reach past the last frame is limited here by how long the picture is held; owed_ranges
    // below takes the same reach without a limit.
    cut.kept = reach_past_picture(ranges, cut.frames, grid, picture_held_until(input, timeline));
    plan.owed_ranges =
        cut_ranges(reach_past_picture(ranges, cut.frames, grid, std::numeric_limits<double>::infinity()));
  }
  plan.cut_ranges = cut_ranges(cut.kept);
  return cut;
}

// The picture's reads, its rate where the frames do not carry it, and the graph.
void plan_picture(const KeepRangeRequest& request, const MediaInfo& input, const CutTimeline& timeline,
                  const CutFrames& cut, KeepRangePlan& plan) {
  if (plan.audio_only) {
    plan.filter_graph = audio_context_filter_graph();
    return;
  }
  const FrameGrid& grid = *timeline.frames;
  // Stays empty for an audio context, and the sound and timing steps then fall back to the total
  // of the cut ranges.
  plan.picture_seconds = total_seconds(cut_ranges(cut.frames));
  plan.video_reads = plan_range_reads(picture_spans(cut.frames, grid), input);
  if (states_recording_of_stills(input)) {
    plan.output_frame_rate = shortest_decimal(kStandInFrameRate);
  } else if (plan.video_reads.size() > 1 && input.frame_rate) {
    plan.output_frame_rate = *input.frame_rate;
  }
  // The graph's clock and the encoder's are one: at normal speed every frame keeps its own
  // time on it.
  const TimeBase clock = kept_picture_clock(grid.time_base, input);
  plan.filter_graph = keep_ranges_filter_graph(cut.frames, grid, frame_seconds_of(input), plan.video_reads,
                                               input.has_audio, input.display_rotation_degrees, request.baked_rotation,
                                               clock_prefix(grid.time_base, clock));
  // Left empty for a retimed cut, which makes frame_timing_args return nothing.
  if (!plan.retimed) plan.frame_time_base = clock.ratio_text();
  plan.video_label = "[outv]";
}

// The spliced sound: its pieces with their fades or crossfades, and their reads.
void plan_sound(const KeepRangeRequest& request, const MediaInfo& input, const CutFrames& cut, KeepRangePlan& plan) {
  // Without audio in the input there is no layout, so pieces, reads, label and codec stay empty
  // and no sound is mapped.
  if (!plan.audio_layout) return;
  const std::uint32_t rate = plan.audio_layout->sample_rate;
  if (const auto* crossfades = std::get_if<Crossfades>(&request.joins)) {
    plan.applied_audio_fade_seconds = cut_join_crossfades(cut.kept, crossfades->seconds);
    plan.audio_pieces =
        plan_audio_pieces(plan.cut_ranges, join_fades(plan.applied_audio_fade_seconds), FadeShape::join_linear, rate);
  } else {
    const std::uint16_t fade_ms = std::get<EdgeFades>(request.joins).audio_fade_ms;
    // The speed goes into the reported fades but not into the pieces' own fades, because the
    // pieces are cut on the input's clock, before any retiming. A fade of 5 ms reaches edge_fades
    // as 0.005 seconds.
    plan.applied_audio_fade_seconds = applied_fade_seconds(plan.cut_ranges, request.playback_speed, fade_ms);
    plan.audio_pieces = plan_audio_pieces(plan.cut_ranges, edge_fades(plan.cut_ranges, fade_ms / 1000.0),
                                          FadeShape::edge_hsin, rate);
  }
  // The picture's length sets the limit when there is one, even if the kept ranges reach further:
  // 10 seconds of picture at 48000 Hz allow filling up to 480000 frames.
  plan.audio_fill_frames = samples_in(plan.picture_seconds.value_or(total_seconds(plan.cut_ranges)), rate);
  // Reads follow the pieces' sample positions rather than the cut ranges, so they match the
  // samples that will be taken.
  plan.audio_reads = plan_range_reads(piece_times(plan.audio_pieces, rate), input);
  plan.audio_label = "[outa]";
  plan.audio_codec = std::string(audio_codec_for_output(request.output_name));
}

// A retimed cut paces its picture and stretches its sound after the graph, the sound padded
// to where the picture ends (or, without a picture, to its own stretched length): `atempo`
// ends up to a window short.
Status plan_timing(const KeepRangeRequest& request, const MediaInfo& input, KeepRangePlan& plan) {
  if (!plan.retimed) return {};
  const double speed = request.playback_speed;
  // Length on the output clock: 10 seconds at speed 2 become 5.
  double retimed_seconds = plan.picture_seconds.value_or(total_seconds(plan.cut_ranges)) / speed;
  if (!plan.audio_only) {
    const PicturePacing pacing = ZUVO_TRY(output_pacing(input, PacedFor::retimed_cut, retimed_seconds));
    // The added filter consumes [outv], and a consumed label can no longer be mapped, so
    // video_label has to move to the new one.
    plan.filter_graph += ";[outv]" + speed_video_filter(speed, pacing) + "[speed_v]";
    plan.video_label = "[speed_v]";
    // The paced picture may end at another time than the plain division gave, and the sound below
    // is padded to this end.
    retimed_seconds = pacing.end_seconds().value_or(retimed_seconds);
  }
  if (input.has_audio) {
    // The padding is counted in samples at the rate the atempo chain works at, so the layout's own
    // rate is not used directly: 5 seconds at 48000 Hz are 240000 samples.
    const std::uint32_t rate = atempo_chain_rate(speed, plan.audio_layout->sample_rate);
    plan.filter_graph += ";[outa]" + atempo_chain(speed) + sound_padded_to(samples_in(retimed_seconds, rate)) +
                         "[speed_a]";
    plan.audio_label = "[speed_a]";
  }
  return {};
}

}  // namespace

// The audio layout must be set before the sound and timing steps. plan_picture goes before
// plan_sound, which needs picture_seconds for its fill length, and plan_timing goes last, since
// plan_sound would otherwise put [outa] back over [speed_a].
Result<KeepRangePlan> plan_keep_range_render(const KeepRangeRequest& request, const MediaInfo& input,
                                             CutContainer container, const CutTimeline& timeline) {
  KeepRangePlan plan;
  plan.container = container;
  plan.audio_only = container == CutContainer::m4a;
  plan.retimed = request.playback_speed != 1.0;
  ZUVO_TRY(check_joins_and_listing(request, input, plan, timeline));
  if (input.has_audio) plan.audio_layout = *timeline.audio;
  const CutFrames cut = ZUVO_TRY(cut_on_the_frame_grid(request, input, timeline, plan));
  plan_picture(request, input, timeline, cut, plan);
  plan_sound(request, input, cut, plan);
  ZUVO_TRY(plan_timing(request, input, plan));
  return plan;
}

std::vector<std::string> filter_and_map_args(const KeepRangePlan& plan, const std::vector<std::string>& graph_args) {
  std::vector<std::string> args = graph_args;
  // Picture before sound, as the order of the maps sets the order of the output's streams.
  if (plan.video_label) args.insert(args.end(), {"-map", *plan.video_label});
  if (plan.audio_label) args.insert(args.end(), {"-map", *plan.audio_label});
  return args;
}

std::vector<std::string> frame_timing_args(const KeepRangePlan& plan, const EncoderChoice& encoder) {
  if (!plan.frame_time_base) return {};
  std::vector<std::string> args;
  if (plan.output_frame_rate) args.insert(args.end(), {"-r", *plan.output_frame_rate});
  args.insert(args.end(), {"-fps_mode:v", "vfr", "-enc_time_base:v", *plan.frame_time_base});
  // Passed only with the software encoder, since -x264-params is an option of libx264 alone.
  if (encoder.codec == kSoftwareEncoderCodec) args.insert(args.end(), {"-x264-params", "force-cfr=1"});
  return args;
}

std::vector<std::string> audio_and_output_args(const KeepRangePlan& plan, const std::filesystem::path& output) {
  std::vector<std::string> args;
  if (plan.audio_codec) args = audio_encoder_args(*plan.audio_codec);
  // The path comes last because ffmpeg applies output options to the file named after them. -y
  // overwrites a file already at that path, and +faststart moves the index to the front.
  args.insert(args.end(), {"-movflags", "+faststart", "-y", output.string()});
  return args;
}

}  // namespace zuvo
