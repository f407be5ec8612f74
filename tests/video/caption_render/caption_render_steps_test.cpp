// The caption render's steps without a child process: the prompt, the audio-copy rule,
// the canvas, the stem, transcript words to cues and the move to output time.
#include "video/caption_render/caption_render_steps.h"

#include <gtest/gtest.h>

#include "video/caption_render/render_captions.h"

namespace zuvo {
namespace {

// Folds a Result into one string, "<ok>" or the error's single line, so that one EXPECT_EQ or one
// table column covers success and the exact failure text. The error is read only when `ok()` is
// false.
template <class T>
std::string step_failure_text(const Result<T>& result) {
  return result.ok() ? "<ok>" : result.error().single_line();
}

// Sets neither a pixel ratio nor a video time base. The checks below on `layout_width` and on the
// "AVTB" clock depend on both staying at their defaults.
MediaInfo shown_picture(std::uint64_t width, std::uint64_t height) {
  MediaInfo info;
  info.has_video = true;
  info.display_width = U64(width);
  info.display_height = U64(height);
  info.frame_rate = "30000/1001";
  return info;
}

TranscriptWord transcribed_word(std::string text, double start, double end) {
  TranscriptWord out;
  out.text = std::move(text);
  out.start_seconds = start;
  out.end_seconds = end;
  return out;
}

TEST(CaptionRenderStepsTest, PromptIsTrimmedAndCountedInCharacters) {
  // U+3000, the ideographic space, is trimmed like ASCII blanks. Nothing remains, so the lower
  // bound of one character refuses the prompt.
  EXPECT_EQ(step_failure_text(trimmed_creative_prompt(" \t\u3000\n")),
            "creative_prompt must contain between 1 and 24000 characters");
  // The no-break space U+00A0 goes from the front as well, while the space inside the text stays.
  const auto trimmed = trimmed_creative_prompt("\u00a0 bold words \n");
  ASSERT_TRUE(trimmed.ok());
  EXPECT_EQ(*trimmed, "bold words");
  std::string longest;
  for (int i = 0; i < 24000; ++i) longest += "\u00e9";  // two bytes each
  EXPECT_TRUE(trimmed_creative_prompt(longest).ok()) << "24000 characters in 48000 bytes";
  // One character more makes 24001. The limit applies to characters, so the 48000 bytes accepted
  // above say nothing about this bound.
  EXPECT_EQ(step_failure_text(trimmed_creative_prompt(longest + "x")),
            "creative_prompt must contain between 1 and 24000 characters");
}

TEST(CaptionRenderStepsTest, AudioIsCopiedOnlyUnchangedIntoAContainerThatTakesIt) {
  // `output` is the codec the container would be given if the sound were encoded, so "alac" stands
  // for a MOV and "aac" for an MP4. AAC is copied into both, ALAC just into the MOV. An effect,
  // another speed or a missing source track rules a copy out whatever the codecs.
  const struct {
    const char* name;
    double speed;
    bool effects;
    std::optional<std::string> source;
    const char* output;
    bool copied;
  } cases[] = {
      {"aac into mp4", 1, false, "aac", "aac", true},
      {"aac into mov", 1, false, "aac", "alac", true},
      {"alac into mov", 1, false, "alac", "alac", true},
      {"alac into mp4", 1, false, "alac", "aac", false},
      {"mp3 into mov", 1, false, "mp3", "alac", false},
      {"with an effect", 1, true, "aac", "aac", false},
      {"at another speed", 1.5, false, "aac", "aac", false},
      {"no source audio", 1, false, std::nullopt, "aac", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caption_audio_is_copied(c.speed, c.effects, c.source, c.output), c.copied) << c.name;
  }
}

// Pixels that are not square: 720 * 64 / 45 = 1024, so the stored 720x576 (5:4) is shown as
// 1024x576 (16:9).
MediaInfo dv_widescreen() {
  MediaInfo source = shown_picture(720, 576);
  source.frame_rate = "25/1";
  source.pixel_ratio = {64, 45};
  return source;
}

TEST(CaptionRenderStepsTest, CanvasKeepsTheShownAspectWithinItsLimits) {
  const std::string refused = "canvas must preserve source aspect ratio, have even dimensions 128..3840 and fps 1..60";
  // The shape is compared exactly: 1280 * 1080 equals 720 * 1920, so 1280x720 fits 1920x1080. 3840
  // and 60 fps are still accepted, while 3842, 126, 61 and 0 fall outside the limits. With pixels
  // that are not square the refusal also states the shown size, since the stored one would look
  // like a match.
  const struct {
    const char* name;
    MediaInfo source;
    CaptionCanvas canvas;
    std::string outcome;
  } cases[] = {
      {"720p of 1080p", shown_picture(1920, 1080), {U32(1280), U32(720), U32(30)}, "<ok>"},
      {"the largest", shown_picture(1920, 1080), {U32(3840), U32(2160), U32(60)}, "<ok>"},
      {"an odd height", shown_picture(1920, 1080), {U32(1280), U32(721), U32(30)}, refused},
      {"landscape of a portrait", shown_picture(1080, 1920), {U32(1280), U32(720), U32(30)}, refused},
      {"too wide", shown_picture(1920, 1080), {U32(3842), U32(2160), U32(30)}, refused},
      {"too small", shown_picture(1920, 1080), {U32(126), U32(70), U32(30)}, refused},
      {"fps 61", shown_picture(1920, 1080), {U32(1280), U32(720), U32(61)}, refused},
      {"fps 0", shown_picture(1920, 1080), {U32(1280), U32(720), U32(0)}, refused},
      // DV widescreen, stored 720x576 and shown 1024x576: the canvas keeps the shown shape.
      {"16:9 of DV widescreen", dv_widescreen(), {U32(1024), U32(576), U32(25)}, "<ok>"},
      {"5:4 of DV widescreen", dv_widescreen(), {U32(720), U32(576), U32(25)},
       refused + ": the source is shown 1024x576 (720x576 pixels of 64:45)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(step_failure_text(settle_caption_canvas(c.canvas, c.source, 1)), c.outcome) << c.name;
  }
  // A requested canvas gives its size and its whole frame rate back unchanged.
  const auto fitted = settle_caption_canvas(CaptionCanvas{U32(1280), U32(720), U32(30)}, shown_picture(1920, 1080), 1);
  ASSERT_TRUE(fitted.ok());
  EXPECT_EQ(fitted->width, 1280u);
  EXPECT_EQ(fitted->fps, 30);

  // Without a canvas: the shown size at the source's own rate.
  const auto own = settle_caption_canvas(std::nullopt, shown_picture(240, 320), 1);
  ASSERT_TRUE(own.ok()) << own.error().single_line();
  EXPECT_EQ(own->width, 240u);
  EXPECT_EQ(own->height, 320u);
  // 30000 / 1001 is about 29.97003. `fps` holds that as a number, while the pacing below keeps the
  // exact fraction as text, which avoids rounding drift.
  EXPECT_NEAR(own->fps, 29.97, 0.001);
  // With square pixels the layout width equals the picture width.
  EXPECT_EQ(own->layout_width, 240u);
  // Paced at the source's exact rate, its last picture held to the output's end.
  EXPECT_EQ(own->pacing.rate, "30000/1001");
  EXPECT_TRUE(own->pacing.hold_last_picture);
  // This source states no time base, so the clock falls back to "AVTB", FFmpeg's own internal time
  // base.
  EXPECT_EQ(own->pacing.clock, "AVTB");
  MediaInfo stamped = shown_picture(240, 320);
  // When the source does state a time base, the clock takes it over as written.
  stamped.video_time_base = "1/30000";
  EXPECT_EQ(settle_caption_canvas(std::nullopt, stamped, 1)->pacing.clock, "1/30000");
  // A requested canvas sets its own rate, so no clock is named. The last picture is held in this
  // case too.
  EXPECT_EQ(fitted->pacing.clock, std::nullopt);
  EXPECT_TRUE(fitted->pacing.hold_last_picture);
  // DV widescreen: the cards laid out at the shown width, the picture kept as stored.
  const auto dv = settle_caption_canvas(std::nullopt, dv_widescreen(), 1);
  ASSERT_TRUE(dv.ok()) << dv.error().single_line();
  // Two widths that must not be swapped: 720 pixels are encoded, but text laid out for 720 would
  // appear stretched once a player widens the picture to 1024.
  EXPECT_EQ(dv->width, 720u);
  EXPECT_EQ(dv->layout_width, 1024u);
  // Without a canvas the size has to come from the source, so a missing height is an error that
  // names the value and not a guess.
  MediaInfo unsized = shown_picture(240, 320);
  unsized.display_height.reset();
  EXPECT_EQ(step_failure_text(settle_caption_canvas(std::nullopt, unsized, 1)), "FFprobe omitted displayed video height");
}

TEST(CaptionRenderStepsTest, StemIsTheLastComponentWithoutItsLastExtension) {
  // No stem means the name is refused. A leading dot starts no extension, so ".hidden" stays
  // whole. The byte 0xFF can't occur in UTF-8, which makes the last name unusable.
  const struct {
    const char* name;
    std::optional<std::string> stem;
  } cases[] = {
      {"clip.mp4", "clip"},   {"clip.final.mov", "clip.final"}, {".hidden", ".hidden"}, {"a/b.mp4", "b"},
      {"", std::nullopt},     {".", std::nullopt},               {"..", std::nullopt},   {"bad\xff.mp4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(output_name_stem(c.name), c.stem) << c.name;
}

TEST(CaptionRenderStepsTest, HighlightedGroupsBecomeOneCuePerWord) {
  // Two sentences: the first group stops at its full stop, the pause starts another.
  const std::vector<TranscriptWord> words = {transcribed_word("One", 0.0, 0.2), transcribed_word("two", 0.3, 0.5), transcribed_word("go.", 0.6, 0.8),
                                             transcribed_word("Four", 0.9, 1.1), transcribed_word("five", 2.5, 2.7)};
  // At most three words a group, over a source of 3.0 seconds. "Four" ends at 1.1 and "five"
  // starts at 2.5, and that gap of 1.4 seconds splits them although the group has room.
  const auto grouped = transcript_to_caption_cues(words, 3.0, 3, false);
  ASSERT_TRUE(grouped.ok()) << grouped.error().single_line();
  ASSERT_EQ(grouped->size(), 3u);
  EXPECT_EQ((*grouped)[0].text, "One two go.");
  EXPECT_FALSE((*grouped)[0].active_word_index.has_value());

  // With highlighting, a group turns into one cue per word. The cues repeat the group's whole
  // text, take the word's own window, and count the index from 0 again in the next group.
  const auto expanded = transcript_to_caption_cues(words, 3.0, 3, true);
  ASSERT_TRUE(expanded.ok()) << expanded.error().single_line();
  const struct {
    const char* text;
    std::uint64_t index;
    double start;
    double end;
  } want[] = {{"One two go.", 0, 0.0, 0.2}, {"One two go.", 1, 0.3, 0.5}, {"One two go.", 2, 0.6, 0.8},
              {"Four", 0, 0.9, 1.1},        {"five", 0, 2.5, 2.7}};
  // Stops the test on a different size, because the loop indexes `want` by the position in
  // `expanded`.
  ASSERT_EQ(expanded->size(), std::size(want));
  for (std::size_t i = 0; i < expanded->size(); ++i) {
    const CaptionCue& cue = (*expanded)[i];
    EXPECT_EQ(cue.text, want[i].text) << i;
    ASSERT_TRUE(cue.active_word_index.has_value()) << i;
    EXPECT_EQ(cue.active_word_index->value, want[i].index) << i;
    EXPECT_DOUBLE_EQ(cue.start_seconds, want[i].start) << i;
    EXPECT_DOUBLE_EQ(cue.end_seconds, want[i].end) << i;
  }
  // An empty transcript is an error, not an empty list of cues.
  EXPECT_EQ(step_failure_text(transcript_to_caption_cues({}, 3.0, 1, true)), "no spoken words found for captions");
}

TEST(CaptionRenderStepsTest, OutputTimeDividesWindowsAndDropsTranscription) {
  CaptionLayer layer;
  layer.transcript_path = "t.json";
  layer.style_path = "s.json";
  layer.transcribe = true;
  layer.words_per_cue = Usize(2);
  layer.typing_seconds = 1.0;
  layer.cues = {CaptionCue{std::nullopt, 1.0, 3.0, "Hi", std::nullopt, std::nullopt}};
  std::vector<CaptionLayer> layers = {layer};
  // Changes the layers in place, dividing times by the speed: 1.0 to 3.0 becomes 0.5 to 1.5, and
  // the typing time of 1.0 becomes 0.5. The transcript fields are cleared because they refer to
  // source time, which the cues have now left.
  retime_cues(layers, 2);
  EXPECT_DOUBLE_EQ(layers[0].cues[0].start_seconds, 0.5);
  EXPECT_DOUBLE_EQ(layers[0].cues[0].end_seconds, 1.5);
  EXPECT_EQ(layers[0].typing_seconds, 0.5);
  EXPECT_FALSE(layers[0].transcript_path.has_value());
  EXPECT_FALSE(layers[0].transcribe);
  EXPECT_EQ(layers[0].style_path, "s.json");
  EXPECT_EQ(layers[0].words_per_cue, Usize(2));

  CaptionCard card;
  card.start_seconds = 1.0;
  card.end_seconds = 2.5;
  card.text = "HI";
  card.text_color = "#FFFFFF";
  // The same division below speed 1 stretches the window: 1.0 / 0.5 = 2.0 and 2.5 / 0.5 = 5.0.
  const auto reports = card_to_cue_report({card}, 0.5);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_DOUBLE_EQ(reports[0].start_seconds, 2.0);
  EXPECT_DOUBLE_EQ(reports[0].end_seconds, 5.0);
  EXPECT_EQ(reports[0].text, "HI");
}

}  // namespace
}  // namespace zuvo
