#include "video/transition/transition_filter_graph.h"

#include <algorithm>

#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/retiming_filters.h"
#include "video/ffmpeg/rotation_filter.h"
#include "video/ffmpeg/sound_placement.h"
#include "video/media/pixel_shape.h"

namespace zuvo {
namespace {

// Both sounds are joined at this rate, each sample where its timestamp puts it from the
// trim's start (`start_text`): a sound that starts later, or a gap in it, is silence, and the
// padding counts from the time it covers.
constexpr std::uint32_t kJoinedSampleRate = 48000;
std::string audio_normalisation(const std::string& start_text) {
  return ",asetpts=PTS-" + start_text + "/TB," + sound_placed_by_timestamps(kJoinedSampleRate) +
         ",aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";
}

// A time of the input's own, as the trims of a seeked input read it.
std::string trim_seconds(double seconds, InputSeek seek) { return seconds_after_seek(ffmpeg_seconds(seconds), seek); }

double clip_length(const TransitionClip& clip) { return clip.range.end_seconds - clip.range.start_seconds; }

// A clip's sound, on its input's clock: from where its picture starts for as long as its
// pictures last, with `lent_before` and `lent_after` seconds around them for an audio
// crossfade.
struct ClipSound {
  double start_seconds = 0;
  double end_seconds = 0;
};

ClipSound clip_sound(const TransitionClip& clip, std::int64_t pictures, const PicturePacing& pacing,
                     double lent_before, double lent_after) {
  const double start = picture_start_seconds(clip);
  return {start - lent_before, start + pictures_seconds(pictures, pacing.frame_rate) + lent_after};
}

// The sound trimmed as its picture is and brought to the joined rate, then padded to its
// length where its input's sound ends sooner, so it lasts exactly as long as its picture.
std::string audio_chain(int input_index, std::string_view label, const ClipSound& sound, double media_seconds,
                        InputSeek seek) {
  const double start = std::max(sound.start_seconds, 0.0);
  const auto samples = std::llround((sound.end_seconds - start) * kJoinedSampleRate);
  const std::string start_text = trim_seconds(start, seek);
  return "[" + std::to_string(input_index) + ":a]atrim=start=" + start_text +
         ":end=" + trim_seconds(std::min(sound.end_seconds, media_seconds), seek) + audio_normalisation(start_text) +
         sound_padded_to(samples) + "[" + std::string(label) + "]";
}

// Where picture `pictures` of the pacing starts: on a clock of one tick a picture FFmpeg reads
// the six decimals back as that very picture.
std::string pictures_text(std::int64_t pictures, const PicturePacing& pacing) {
  return ffmpeg_seconds(pictures_seconds(pictures, pacing.frame_rate));
}

// The pictures of an `xfade`, on the clips' clock of one tick a picture: the first clip up to
// the transition as it is, the transition's pictures blended, then the second clip after them.
// FFmpeg 5.1's `xfade` goes on blending while the first clip has pictures (a wipe then keeps a
// column of the first), so the blend is cut where the first clip ends and the second clip's
// pictures after the transition are joined to it. The blend reads the second clip's pictures
// to one past the transition, where that reading ends: a branch left open would hold every
// picture of the second clip in memory.
std::string blended_picture_join(std::string_view name, const JoinPictures& pictures, const PicturePacing& pacing) {
  // The head is held on its last picture: whatever the second clip gives, `xfade` never
  // waits for a picture that does not come.
  return "[v1]split[v1blend][v1after];[v1blend]tpad=stop=-1:stop_mode=clone,trim=end=" +
         pictures_text(pictures.overlap + 1, pacing) +
         "[v1head];[v0][v1head]xfade=transition=" + std::string(name) +
         ":duration=" + pictures_text(pictures.overlap, pacing) +
         ":offset=" + pictures_text(pictures.first - pictures.overlap, pacing) +
         ",trim=end=" + pictures_text(pictures.first, pacing) + "[vblend];[v1after]trim=start=" +
         pictures_text(pictures.overlap, pacing) + ":end=" + pictures_text(pictures.second, pacing) +
         ",setpts=PTS-STARTPTS[vafter];[vblend][vafter]concat=n=2:v=1:a=0[outv]";
}

}  // namespace

std::optional<std::string_view> xfade_transition_name(TransitionKind kind) {
  switch (kind) {
    case TransitionKind::hard_cut:
    case TransitionKind::audio_crossfade: return std::nullopt;
    case TransitionKind::dissolve: return "fade";
    case TransitionKind::dip_to_black: return "fadeblack";
    case TransitionKind::wipe_left: return "wipeleft";
    case TransitionKind::slide_left: return "slideleft";
  }
  return std::nullopt;
}

PacedFor transition_clip_use(TransitionKind kind) {
  return xfade_transition_name(kind) ? PacedFor::blended_range : PacedFor::joined_range;
}

std::string transition_input_filter(const PicturePacing& pacing, const PictureShape& output, int input_index,
                                    std::string_view label, const TransitionClip& clip, std::int64_t pictures,
                                    InputSeek seek) {
  const std::string size = frame_size_text(output.size);
  const RangePicture& picture = clip.picture;
  const double start_seconds = clip.range.start_seconds;
  double trim_start = start_seconds;
  std::string timing = "PTS-STARTPTS";
  if (picture.still_start_seconds) {
    const ClipRange cut = picture.cut.value_or(clip.range);
    // Nothing before the seek reaches the chain.
    trim_start = std::max(picture.still_fence_seconds, static_cast<double>(seek.whole_seconds));
    timing = "max(" + timing + "-round(" + ffmpeg_seconds(cut.start_seconds - *picture.still_start_seconds) +
             "/TB),0)";
  }
  if (timing != "PTS-STARTPTS") timing = "'" + timing + "'";
  // The trim after the pacing ends every clip's picture after the pictures it is given.
  // `fps` repeats the last picture up to where its input says the stream ended, and FFmpeg
  // 5.1 dates the end of a trimmed stream at the latest frame the first trim was handed and
  // dropped, not at the trim's end: a file that stores its pictures ahead of its sound (an
  // MPEG program stream as FFmpeg writes it, half a second ahead; a fragmented MP4) hands it
  // frames that far past the end, and a range that ends where the next picture starts (a
  // slide's change) has that picture dropped before the last one it keeps has been shown its
  // time: a last picture held there (RangePicture::held_to_end) fills the cut and the trim
  // ends it.
  return "[" + std::to_string(input_index) + ":v]" + clip.clock_prefix + "trim=start=" + trim_seconds(trim_start, seek) +
         ":end=" + trim_seconds(clip.range.end_seconds, seek) + ",setpts=" + timing +
         input_rotation_filter(clip.rotation_degrees) +
         picture_pacing_filters(range_pacing(pacing, picture, clip_picture_seconds(clip), pictures)) +
         pixel_shape_filter(clip.shape, output.pixels) +
         ",scale=" + size + ":force_original_aspect_ratio=decrease,pad=" + size + ":(ow-iw)/2:(oh-ih)/2,setsar=" +
         pixel_ratio_text(output.pixels) + ",format=yuv420p" + picture_past_end_filter(pacing) +
         picture_clock_filter(pacing) + "[" + std::string(label) + "]";
}

double clip_picture_seconds(const TransitionClip& clip) {
  const ClipRange cut = clip.picture.cut.value_or(clip.range);
  if (!clip.picture.held_to_end) return cut.end_seconds - cut.start_seconds;
  // A held picture is moved to the range's start with the frames before it and held no
  // further than the range asks: it fills the range as its sound does, or as far as the
  // input's media goes.
  return std::min(cut.end_seconds, clip.range.end_seconds) - std::min(cut.start_seconds, clip.range.start_seconds);
}

double picture_start_seconds(const TransitionClip& clip) { return clip.picture.cut.value_or(clip.range).start_seconds; }

double clip_asked_seconds(const TransitionClip& clip) {
  const ClipRange cut = clip.picture.cut.value_or(clip.range);
  return std::min(cut.end_seconds, clip.range.end_seconds) - clip.range.start_seconds;
}

JoinPictures transition_join_pictures(TransitionKind kind, const TransitionClip& first, const TransitionClip& second,
                                      double transition_seconds, const PicturePacing& pacing) {
  const double overlap = xfade_transition_name(kind) ? transition_seconds : 0;
  return join_pictures(clip_asked_seconds(first), clip_asked_seconds(second), overlap, pacing.frame_rate);
}

double picture_read_from_seconds(const TransitionClip& clip) {
  return clip.picture.still_start_seconds.value_or(clip.range.start_seconds);
}

double second_clip_read_from_seconds(TransitionKind kind, const TransitionClip& second, double transition_seconds) {
  if (kind != TransitionKind::audio_crossfade) return picture_read_from_seconds(second);
  return std::min(picture_read_from_seconds(second), std::max(second.range.start_seconds - transition_seconds / 2, 0.0));
}

Result<std::string> transition_filter_graph(TransitionKind kind, FrameSize frame, const TransitionClip& first,
                                            const TransitionClip& second, double transition_seconds,
                                            const PicturePacing& pacing, TransitionSeeks seeks) {
  if (kind != TransitionKind::hard_cut &&
      !(transition_seconds < clip_length(first) && transition_seconds < clip_length(second))) {
    return Error("transition must be shorter than both retained clips", ErrorKind::invalid_input);
  }
  const PictureShape output{frame, first.shape.pixels};
  const JoinPictures pictures = transition_join_pictures(kind, first, second, transition_seconds, pacing);
  // Each clip's sound is cut where its picture is; an audio crossfade lends half its length
  // from beyond each.
  const double lent = kind == TransitionKind::audio_crossfade ? transition_seconds / 2 : 0;
  const ClipSound first_sound = clip_sound(first, pictures.first, pacing, 0, lent);
  const ClipSound second_sound = clip_sound(second, pictures.second, pacing, lent, 0);
  // What the crossfade borrows is asked of the ranges; the sound cut at whole pictures may
  // reach a picture further, where the trim stops at the media's end and the padding fills.
  if (kind == TransitionKind::audio_crossfade &&
      (first.range.end_seconds + lent > first.media_duration_seconds + kTransitionAudioToleranceSeconds ||
       second.range.start_seconds - lent < -kTransitionAudioToleranceSeconds)) {
    return Error(
        "audio_crossfade needs at least half the transition duration as unused audio after the first range "
        "and before the second range",
        ErrorKind::invalid_input);
  }
  const std::string picture_first = transition_input_filter(pacing, output, 0, "v0", first, pictures.first, seeks.first);
  const std::string picture_second =
      transition_input_filter(pacing, output, 1, "v1", second, pictures.second, seeks.second);
  const std::string sound_first = audio_chain(0, "a0", first_sound, first.media_duration_seconds, seeks.first);
  const std::string sound_second = audio_chain(1, "a1", second_sound, second.media_duration_seconds, seeks.second);
  const std::string crossfade = "[a0][a1]acrossfade=d=" + ffmpeg_seconds(transition_seconds) + ":c1=tri:c2=tri[outa]";

  std::string picture_join = "[v0][v1]concat=n=2:v=1:a=0[outv]";
  std::string sound_join = crossfade;
  if (kind == TransitionKind::hard_cut) {
    sound_join = "[a0][a1]concat=n=2:v=0:a=1[outa]";
  } else if (const auto name = xfade_transition_name(kind)) {
    picture_join = blended_picture_join(*name, pictures, pacing);
  }
  return picture_first + ";" + picture_second + ";" + sound_first + ";" + sound_second + ";" + picture_join + ";" +
         sound_join;
}

}  // namespace zuvo
