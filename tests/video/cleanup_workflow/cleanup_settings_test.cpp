// The speech cleanup's request checks, in their order, with their messages.
#include "video/cleanup_workflow/cleanup_settings.h"

#include <gtest/gtest.h>

#include "support/float_limits.h"
#include "support/outcome_text.h"

namespace zuvo {
namespace {

using testing::kNan;

// The base request behind both tests. It passes every check unchanged, as the "defaults" row
// proves, so a row that changes one field shows that field's check alone.
CleanupSpeechArgs valid_args() {
  CleanupSpeechArgs args;
  args.input_path = "clip.mov";
  args.output_name = "clean.mov";
  args.edit_prompt = "tighten the pauses";
  args.policy = {true, true, true, true};
  return args;
}

// Folds the result into one string, "ok" or the error's text, so a single comparison covers both
// whether and why a request is refused.
std::string outcome(const CleanupSpeechArgs& args) {
  const auto checked = check_cleanup_request(args, false);
  return checked.ok() ? "ok" : checked.error().single_line();
}

TEST(CleanupSettingsTest, ChecksInOrder) {
  const std::string prompt_4000 = std::string(4000, 'a');
  const struct {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. Each one edits the request
    // in place and may change two fields, as the NaN row does to show which check comes first.
    void (*change)(CleanupSpeechArgs&);
    std::string expected;
  } cases[] = {
      {"defaults", [](CleanupSpeechArgs&) {}, "ok"},
      {"spaces-only prompt", [](CleanupSpeechArgs& a) { a.edit_prompt = " \t\u3000 "; },
       "edit_prompt must contain between 1 and 4000 characters"},
      {"4001 characters", [](CleanupSpeechArgs& a) { a.edit_prompt = std::string(4001, 'x'); },
       "edit_prompt must contain between 1 and 4000 characters"},
      {"4000 two-byte characters", [](CleanupSpeechArgs& a) {
         // Without this, the 18 characters of the base prompt would count too and push the total
         // to 4018.
         a.edit_prompt.clear();
         // Each é is one character but two bytes in UTF-8, so the prompt is 8000 bytes long and
         // must still pass: the limit counts characters, not bytes.
         for (int i = 0; i < 4000; ++i) a.edit_prompt += "\u00e9";
       }, "ok"},
      {"noise 0", [](CleanupSpeechArgs& a) { a.noise_db = 0; }, "ok"},
      {"noise -100", [](CleanupSpeechArgs& a) { a.noise_db = -100; }, "ok"},
      {"noise -100.5", [](CleanupSpeechArgs& a) { a.noise_db = -100.5; }, "noise_db must be between -100 and 0"},
      {"noise NaN, refused before the output name",
       [](CleanupSpeechArgs& a) { a.noise_db = kNan; a.output_name = "bad"; }, "noise_db must be between -100 and 0"},
      {"minimum 0.05", [](CleanupSpeechArgs& a) { a.minimum_silence_seconds = 0.05; }, "ok"},
      {"minimum 60", [](CleanupSpeechArgs& a) { a.minimum_silence_seconds = 60; }, "ok"},
      {"minimum 0.04", [](CleanupSpeechArgs& a) { a.minimum_silence_seconds = 0.04; },
       "minimum_duration_seconds must be between 0.05 and 60"},
      {"retained 1", [](CleanupSpeechArgs& a) { a.retained_silence_seconds = 1; }, "ok"},
      {"retained NaN", [](CleanupSpeechArgs& a) { a.retained_silence_seconds = kNan; },
       "retained_silence_seconds must be between 0.1 and 1.0"},
      {"crossfade 1", [](CleanupSpeechArgs& a) { a.crossfade_frames = U8(1); },
       "crossfade_frames must be between 2 and 4"},
      {"crossfade 5", [](CleanupSpeechArgs& a) { a.crossfade_frames = U8(5); },
       "crossfade_frames must be between 2 and 4"},
      {"clip.MOV", [](CleanupSpeechArgs& a) { a.output_name = "clip.MOV"; }, "ok"},
      {"clip.m4v", [](CleanupSpeechArgs& a) { a.output_name = "clip.m4v"; }, "output_name must end with .mp4 or .mov"},
      {"empty filler list", [](CleanupSpeechArgs& a) { a.filler_words = std::vector<std::string>{}; },
       "filler_words must contain between 1 and 50 entries"},
      {"51 filler words", [](CleanupSpeechArgs& a) { a.filler_words = std::vector<std::string>(51, "um"); },
       "filler_words must contain between 1 and 50 entries"},
      {"two hyphens", [](CleanupSpeechArgs& a) { a.filler_words = std::vector<std::string>{"--"}; },
       "every filler word must contain letters or numbers and be at most 32 characters"},
      {"a 33-letter word", [](CleanupSpeechArgs& a) { a.filler_words = std::vector<std::string>{std::string(33, 'm')}; },
       "every filler word must contain letters or numbers and be at most 32 characters"},
  };
  for (const auto& c : cases) {
    // A fresh request for each row, so one row's change cannot leak into the next.
    CleanupSpeechArgs args = valid_args();
    c.change(args);
    EXPECT_EQ(outcome(args), c.expected) << c.what;
  }
}

TEST(CleanupSettingsTest, ResolvedValues) {
  CleanupSpeechArgs args = valid_args();
  // 4004 characters as typed, 4000 once the blanks at both ends are trimmed. It passes only
  // because the limit applies to the trimmed prompt.
  args.edit_prompt = "  " + std::string(4000, 'p') + " \n";
  args.output_name = "clip.MOV";
  // Case and punctuation are dropped before comparing, so the three spellings become the single
  // key "um".
  args.filler_words = std::vector<std::string>{"Um", "UM", "um!"};
  const auto settings = check_cleanup_request(args, true);
  // The lines below read through the result, so a refusal has to end the test here.
  ASSERT_TRUE(settings.ok()) << settings.error().single_line();
  EXPECT_EQ(settings->edit_prompt, std::string(4000, 'p'));
  EXPECT_EQ(settings->output_extension, "mov");
  EXPECT_EQ(settings->filler_keys, (std::set<std::string>{"um"}));
  // The request sets none of the fields from here to the language, so these are the defaults: -35
  // dB, 0.8 s, 0.3 s, 3 frames and English.
  EXPECT_EQ(settings->noise_db, -35);
  EXPECT_EQ(settings->minimum_silence_seconds, 0.8);
  EXPECT_EQ(settings->retained_silence_seconds, 0.3);
  EXPECT_EQ(settings->crossfade_frames, 3);
  EXPECT_EQ(settings->language, "en");
  EXPECT_TRUE(settings->defer_uncertain_fillers);

  // With no list given, the check supplies these five fillers. That differs from an empty list,
  // which ChecksInOrder expects to be refused.
  EXPECT_EQ(check_filler_words(std::nullopt).value(), (std::set<std::string>{"ah", "erm", "uh", "um", "umm"}));
  EXPECT_EQ(default_cleanup_language(std::string("auto")), "auto");
  // Only the last extension comes off; an earlier dot stays part of the stem.
  EXPECT_EQ(cleanup_output_stem("clean.take.mp4").value(), "clean.take");
}

}  // namespace
}  // namespace zuvo
