/*
 * Settles what a caption render is asked for before anything is drawn, and moves its times from
 * source to output afterwards. The checks return either a refusal or a value ready to use: the
 * trimmed prompt, the canvas with its pacing, the cues made from transcript words. Cards are
 * planned and overlaid in source time, so the division by the playback speed comes last, for the
 * report. No state is kept between calls, but the two retiming functions change their argument in
 * place, and a second call would divide again.
 */
#include "video/caption_render/caption_render_steps.h"

#include <cmath>

#include "base/text.h"
#include "video/media/frame_rate.h"
#include "video/media/pixel_shape.h"
#include "video/subtitles/caption_word_cues.h"

namespace zuvo {
namespace {

constexpr std::uint32_t kMinCanvasSide = 128;
constexpr std::uint32_t kMaxCanvasSide = 3840;
constexpr std::uint32_t kMaxCanvasFps = 60;
constexpr std::string_view kCanvasRefused =
    "canvas must preserve source aspect ratio, have even dimensions 128..3840 and fps 1..60";

// The overlay graph ends in yuv420p, which stores chroma at half size both ways, so both sides
// must be even: 1080 passes, 1081 and 126 do not.
bool canvas_side_fits(std::uint32_t side) {
  return side >= kMinCanvasSide && side <= kMaxCanvasSide && side % 2 == 0;
}

// The words of `words` from `first` whose texts, joined by one space, make `group`: the
// grouping keeps words in order and joins them so.
std::size_t words_in_group(const std::vector<CaptionCue>& words, std::size_t first, const CaptionCue& group) {
  // Matches by byte length alone: for the group "so it goes" (10 bytes) the joined text grows 2,
  // 5, 10, and the third word ends it.
  std::string joined;
  for (std::size_t i = first; i < words.size(); ++i) {
    if (i > first) joined += ' ';
    joined += words[i].text;
    if (joined.size() >= group.text.size()) return i - first + 1;
  }
  // The words ran out before the length was reached: the group takes what is left, so the caller's
  // index cannot pass the end.
  return words.size() - first;
}

}  // namespace

Result<std::string> trimmed_creative_prompt(std::string_view prompt) {
  const std::string_view trimmed = trim_unicode_whitespace(prompt);
  // Counted in code points, so an accented letter of two UTF-8 bytes uses up one of the 24000, not
  // two.
  const std::size_t characters = utf8_code_points(trimmed).size();
  if (characters == 0 || characters > kMaxCreativePromptCharacters) {
    return refusal("creative_prompt must contain between 1 and 24000 characters");
  }
  return std::string(trimmed);
}

bool caption_audio_is_copied(double playback_speed, bool has_effects, const std::optional<std::string>& source_codec,
                             std::string_view output_audio_codec) {
  // FFmpeg cannot filter a stream it copies, so a tempo change or an effect mix forces encoding. A
  // source codec the probe did not name is encoded too.
  if (playback_speed != 1.0 || has_effects || !source_codec) return false;
  return *source_codec == "aac" || (output_audio_codec == "alac" && *source_codec == "alac");
}

Result<CaptionOutputCanvas> settle_caption_canvas(const std::optional<CaptionCanvas>& canvas,
                                                  const MediaInfo& source, double playback_speed) {
  // A 60 s source at speed 2 gives 30 s; the pacing of either branch below is counted over this
  // length.
  const double output_seconds = source.duration_seconds / playback_speed;
  // "FFprobe omitted displayed video width" (or height) where the probe left one out.
  const PictureShape picture = ZUVO_TRY(display_picture_shape(source, "displayed video"));
  const FrameSize shown = square_pixel_size(picture);
  if (!canvas) {
    const double fps = ZUVO_TRY(nominal_frame_rate(source));
    PicturePacing pacing = ZUVO_TRY(output_pacing(source, PacedFor::whole_source_on_its_clock, output_seconds));
    return CaptionOutputCanvas{static_cast<std::uint32_t>(picture.size.width),
                               static_cast<std::uint32_t>(picture.size.height), fps, std::move(pacing),
                               static_cast<std::uint32_t>(shown.width)};
  }
  const std::uint32_t width = canvas->width.value;
  const std::uint32_t height = canvas->height.value;
  const std::uint32_t fps = canvas->fps.value;
  // Compares the canvas with the shape shown, not stored. For a 1920x1080 source of square pixels,
  // 1280x720 leaves a gap of 0, while 1280x718 leaves about 0.005 and is refused. A zero height
  // does not trap in floating point and fails the side check next.
  const double aspect_gap =
      std::fabs(static_cast<double>(width) / static_cast<double>(height) - shown_aspect_ratio(picture));
  // The negated comparison also refuses a gap that is not a number.
  if (!canvas_side_fits(width) || !canvas_side_fits(height) || fps < 1 || fps > kMaxCanvasFps ||
      !(aspect_gap <= kCanvasAspectTolerance)) {
    // Stored pixels that are not square: the probe's sizes alone do not tell the shape to keep.
    if (!picture.pixels.square()) {
      const auto size = [](FrameSize frame) { return std::to_string(frame.width) + "x" + std::to_string(frame.height); };
      return Error("the source is shown " + size(shown) + " (" + size(picture.size) + " pixels of " +
                       pixel_ratio_label(picture.pixels) + ")",
                   ErrorKind::invalid_input)
          .context(std::string(kCanvasRefused));
    }
    return refusal(kCanvasRefused);
  }
  return CaptionOutputCanvas{width, height, static_cast<double>(fps), canvas_pacing(fps, output_seconds), width};
}

Result<std::vector<CaptionCue>> transcript_to_caption_cues(const std::vector<TranscriptWord>& words,
                                                           double source_duration_seconds,
                                                           std::uint64_t words_per_cue, bool expand_active_word) {
  const auto word_cues = ZUVO_TRY(words_to_caption_cues(words, source_duration_seconds));
  auto groups = ZUVO_TRY(group_caption_words(word_cues, words_per_cue));
  if (!expand_active_word) return groups;
  std::vector<CaptionCue> expanded;
  expanded.reserve(word_cues.size());
  std::size_t next_word = 0;
  for (const CaptionCue& group : groups) {
    // Groups carry no word indices, so their place in word_cues is found by walking both lists
    // together. Groups of two, two and one words start at 0, 2 and 4 and give five cues with
    // active words 0, 1, 0, 1, 0.
    const std::size_t count = words_in_group(word_cues, next_word, group);
    for (std::size_t k = 0; k < count; ++k) {
      CaptionCue cue = group;
      cue.start_seconds = word_cues[next_word + k].start_seconds;
      cue.end_seconds = word_cues[next_word + k].end_seconds;
      cue.active_word_index = Usize(k);
      expanded.push_back(std::move(cue));
    }
    next_word += count;
  }
  return expanded;
}

void retime_cues(std::vector<CaptionLayer>& layers, double speed) {
  for (CaptionLayer& layer : layers) {
    for (CaptionCue& cue : layer.cues) {
      cue.start_seconds /= speed;
      cue.end_seconds /= speed;
    }
    if (layer.typing_seconds) *layer.typing_seconds /= speed;
    // A transcript's times are source times and would no longer fit the divided cues, so the layer
    // stops pointing at it.
    layer.transcript_path.reset();
    layer.transcribe = false;
  }
}

void retime_audio_effects(std::vector<AudioEffect>& effects, double speed) {
  for (AudioEffect& effect : effects) {
    effect.start_seconds /= speed;
    effect.end_seconds /= speed;
  }
}

std::vector<CaptionCueReport> card_to_cue_report(const std::vector<CaptionCard>& cards, double speed) {
  std::vector<CaptionCueReport> out;
  out.reserve(cards.size());
  for (const CaptionCard& card : cards) {
    // One entry per card in the same order. The cards themselves stay in source time; only the
    // reported window is divided.
    out.push_back(CaptionCueReport{card.typography, card.start_seconds / speed, card.end_seconds / speed, card.text,
                                   card.text_color, card.position, card.bounds, card.placement_adjusted});
  }
  return out;
}

void effect_input_paths(std::vector<std::string>& paths, const std::vector<AudioEffect>& effects) {
  for (const AudioEffect& effect : effects) paths.push_back(effect.input_path);
}

}  // namespace zuvo
