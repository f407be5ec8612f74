/*
 * Corrects words of a small transcript through correct_transcript and checks both the returned
 * summary and the artifact it writes. The fixture puts a five-word transcript and the video it
 * names into a fresh workspace; correct() fills in the request, and the written file is then
 * compared as text, parsed as JSON or read back with load_transcript. Refused requests are checked
 * by their message and by an unchanged artifacts folder. The last test uses one correction's
 * output as the next one's source, which shows that corrections are made against the current text.
 */
#include "video/transcript/transcript_correction.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/transcript/transcript_loader.h"

namespace zuvo {
namespace {

// A standard transcript as the engine writes it, over a video that exists.
Json misheard_transcript() {
  // The text starts with a blank and the fourth word has no confidence, two details the tests rely
  // on: the first disappears when the text is rebuilt, the second must come through as null.
  return Json::parse(R"({
    "timing_method": "whisper_token_timestamps",
    "acceleration": {"backend": "cpu", "backend_evidence": [], "fallback_reason": "no GPU backend reported",
                     "word_alignment": "unverified"},
    "input_path": "media/talk.mp4",
    "output_path": ".marlet/artifacts/talk.json",
    "language": "en",
    "text": " We meet wensday at noon.",
    "word_count": 5,
    "words": [
      {"id": "w000001", "text": "We", "normalized": "we", "start_seconds": 0.0, "end_seconds": 0.4, "confidence": 0.9},
      {"id": "w000002", "text": "meet", "normalized": "meet", "start_seconds": 0.4, "end_seconds": 0.8,
       "confidence": 0.8},
      {"id": "w000003", "text": "wensday", "normalized": "wensday", "start_seconds": 0.8, "end_seconds": 1.3,
       "confidence": 0.31},
      {"id": "w000004", "text": "at", "normalized": "at", "start_seconds": 1.3, "end_seconds": 1.5,
       "confidence": null},
      {"id": "w000005", "text": "noon.", "normalized": "noon", "start_seconds": 1.5, "end_seconds": 1.9,
       "confidence": 0.7}
    ]
  })");
}

WordCorrection misheard_fix(std::string id, std::string expected, std::string replacement) {
  return WordCorrection{std::move(id), std::move(expected), std::move(replacement)};
}

class TranscriptCorrectionTest : public ::testing::Test {
 protected:
  TranscriptCorrectionTest() {
    // The loader refuses a transcript whose input video is missing, so the copy must be there
    // before any correction can succeed.
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "talk.mp4");
    workspace_.write("talk.json", to_pretty_json(misheard_transcript()));
  }

  // The transcript path is relative to the workspace root, while the output name is a bare file
  // name that lands in the artifacts folder.
  Result<Json> correct(std::vector<WordCorrection> corrections, std::string output_name = "fixed.json",
                       std::string transcript_path = "talk.json") {
    return correct_transcript(engine_.context(),
                              CorrectTranscriptArgs{std::move(transcript_path), std::move(corrections),
                                                    std::move(output_name)});
  }

  std::filesystem::path artifact(std::string_view name) const { return engine_.context().artifacts_dir / name; }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(TranscriptCorrectionTest, AWordGetsItsNewTextAndKeyAndKeepsItsTimes) {
  const auto result = correct({misheard_fix("w000003", "wensday", "Wednesday,")});
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // Compared as a whole, so an extra or missing key in the summary fails too.
  EXPECT_EQ(*result, Json::parse(R"({"corrected_count": 1, "timestamps_preserved": true,
                                     "transcript_path": ".marlet/artifacts/fixed.json", "word_count": 5})"));

  const std::string text = testing::read_file(artifact("fixed.json"));
  // Starting from the source document means that whatever isn't changed below, such as times,
  // confidences and input_path, must be written unchanged.
  Json expected = misheard_transcript();
  expected["output_path"] = ".marlet/artifacts/fixed.json";
  // Rebuilt from the word texts with one blank between them, which is why the leading blank of the
  // source text is gone.
  expected["text"] = "We meet Wednesday, at noon.";
  expected["words"][2]["text"] = "Wednesday,";
  expected["words"][2]["normalized"] = "wednesday";
  expected["correction_audit"] = Json::parse(R"({"corrections": [{"expected_text": "wensday",
      "replacement": "Wednesday,", "word_id": "w000003"}], "source_transcript": "talk.json",
      "timestamps_preserved": true})");
  // Keys in byte order at every level, two-space indentation.
  EXPECT_EQ(text, to_pretty_json(expected));

  const auto loaded = load_transcript(workspace_.root(), ".marlet/artifacts/fixed.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error().single_line();
  EXPECT_EQ(loaded->words[2].text, "Wednesday,");
  // The doubles are compared exactly because the times must survive writing and reading without
  // rounding.
  EXPECT_EQ(loaded->words[2].start_seconds, 0.8);
  EXPECT_EQ(loaded->words[2].end_seconds, 1.3);
  EXPECT_EQ(loaded->words[2].confidence, 0.31);
  EXPECT_EQ(loaded->timing_method, TimingMethod::whisper_token_timestamps);
  ASSERT_TRUE(loaded->acceleration.has_value());
}

TEST_F(TranscriptCorrectionTest, AcceptedReplacements) {
  const std::string two_hundred(200, 'a');
  // The key drops punctuation and the typographic apostrophe along with case, so a replacement of
  // two hyphens is accepted and leaves an empty key. The no-break space counts as a blank and is
  // trimmed like the ordinary ones.
  const struct {
    const char* name;
    std::string replacement;
    std::string text;
    std::string key;
  } cases[] = {
      {"surrounding blanks are trimmed in the document", "  Wednesday\u00a0 ", "Wednesday", "wednesday"},
      {"punctuation only leaves an empty key", "--", "--", ""},
      {"exactly 200 bytes", two_hundred, two_hundred, two_hundred},
      {"a typographic apostrophe", "Wednesday\u2019s", "Wednesday\u2019s", "wednesdays"},
  };
  int made = 0;
  for (const auto& c : cases) {
    // Each case needs its own name, since an existing artifact is refused and would fail the
    // second case.
    const std::string name = "ok" + std::to_string(++made) + ".json";
    const auto result = correct({misheard_fix("w000003", "wensday", c.replacement)}, name);
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().single_line();
    const Json document = Json::parse(testing::read_file(artifact(name)));
    EXPECT_EQ(document["words"][2]["text"], c.text) << c.name;
    EXPECT_EQ(document["words"][2]["normalized"], c.key) << c.name;
    // The audit keeps the replacement as the request gave it.
    EXPECT_EQ(document["correction_audit"]["corrections"][0]["replacement"], c.replacement) << c.name;
    EXPECT_EQ(document["text"], "We meet " + c.text + " at noon.") << c.name;
  }
}

TEST_F(TranscriptCorrectionTest, RefusalsLeaveTheArtifactsFolderUnchanged) {
  const std::string kBad =
      "corrections require unique word IDs and a single non-empty replacement word (up to 200 bytes)";
  const WordCorrection good = misheard_fix("w000003", "wensday", "Wednesday");
  testing::write_file(artifact("taken.json"), "{}");
  // Several rows fix how the checks interact. The 200-byte limit applies before trimming, so one
  // blank plus 200 letters is 201 bytes and refused. A trailing tab is a control character and is
  // refused although plain blanks are trimmed. In the row that corrects w000001 twice, the second
  // entry for it expects the text the first would have produced; the repeated ID is refused all
  // the same, so entries can't build on each other within one request.
  const struct {
    const char* name;
    std::vector<WordCorrection> corrections;
    std::string output_name;
    std::string message;
  } cases[] = {
      {"no corrections", {}, "fixed.json", "provide at least one correction"},
      {"the same word twice, even identical", {good, good}, "fixed.json", kBad},
      {"two words", {misheard_fix("w000003", "wensday", "Wednesday morning")}, "fixed.json", kBad},
      {"only blanks", {misheard_fix("w000003", "wensday", "  \u00a0 ")}, "fixed.json", kBad},
      {"empty", {misheard_fix("w000003", "wensday", "")}, "fixed.json", kBad},
      {"201 bytes", {misheard_fix("w000003", "wensday", std::string(201, 'a'))}, "fixed.json", kBad},
      {"200 bytes with a blank around them", {misheard_fix("w000003", "wensday", " " + std::string(200, 'a'))},
       "fixed.json", kBad},
      {"a control character", {misheard_fix("w000003", "wensday", "Wed\x01nesday")}, "fixed.json", kBad},
      {"a trailing tab", {misheard_fix("w000003", "wensday", "Wednesday\t")}, "fixed.json", kBad},
      {"a C1 control", {misheard_fix("w000003", "wensday", "Wednesday\u0085")}, "fixed.json", kBad},
      {"an unknown id", {misheard_fix("w000099", "wensday", "Wednesday")}, "fixed.json", "unknown word ID w000099"},
      {"a stale expected text", {misheard_fix("w000003", "Wednesday", "Wensday")}, "fixed.json",
       "expected_text mismatch at w000003"},
      {"expected text compared byte for byte", {misheard_fix("w000005", "noon", "noon!")}, "fixed.json",
       "expected_text mismatch at w000005"},
      {"the third entry fails, the first two are not saved",
       {misheard_fix("w000001", "We", "They"), good, misheard_fix("w000001", "They", "We")}, "fixed.json", kBad},
      {"the third entry's text differs", {misheard_fix("w000001", "We", "They"), good,
        misheard_fix("w000004", "At", "on")}, "fixed.json", "expected_text mismatch at w000004"},
      {"a bad correction is reported before a taken name", {misheard_fix("w000099", "x", "y")}, "taken.json",
       "unknown word ID w000099"},
      {"a taken name once every correction passed", {good}, "taken.json",
       "artifact already exists; choose a new output_name: taken.json"},
      {"a name without .json", {good}, "fixed.txt", "output_name must end with .json"},
  };
  // Taken after taken.json is in place, so the comparison below shows only what the refused
  // requests left behind.
  const auto before = testing::artifact_names(engine_.context().artifacts_dir);
  for (const auto& c : cases) {
    const auto result = correct(c.corrections, c.output_name);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().single_line(), c.message) << c.name;
  }
  EXPECT_EQ(testing::artifact_names(engine_.context().artifacts_dir), before);
  // The names alone wouldn't show an overwritten file, so the contents are checked as well.
  EXPECT_EQ(testing::read_file(artifact("taken.json")), "{}");
}

TEST_F(TranscriptCorrectionTest, TheLoadersRefusalsComeFirstAndUnchanged) {
  workspace_.write("not-a-transcript.json", "[1, 2");
  // An empty list of corrections is itself refused, so getting the loader's message shows that the
  // transcript is loaded before the corrections are looked at.
  const auto missing = correct({}, "fixed.json", "absent.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().single_line(), "path does not exist: absent.json: No such file or directory (os error 2)");
  const auto malformed = correct({}, "fixed.json", "not-a-transcript.json");
  ASSERT_FALSE(malformed.ok());
  EXPECT_TRUE(malformed.error().single_line().starts_with("invalid Zuvo JSON document")) << malformed.error().single_line();
}

TEST_F(TranscriptCorrectionTest, ACorrectedTranscriptCorrectsAgainWithAnAuditOfItsOwn) {
  ASSERT_TRUE(correct({misheard_fix("w000003", "wensday", "Wednesday,")}, "first.json").ok());
  // The first text is gone: a correction made against it is stale.
  const auto stale = correct({misheard_fix("w000003", "wensday", "Tuesday")}, "second.json",
                             ".marlet/artifacts/first.json");
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().single_line(), "expected_text mismatch at w000003");

  // The refused attempt wrote nothing, so the name second.json is still free.
  const auto again = correct({misheard_fix("w000005", "noon.", "midday.")}, "second.json",
                             ".marlet/artifacts/first.json");
  ASSERT_TRUE(again.ok()) << again.error().single_line();
  const Json document = Json::parse(testing::read_file(artifact("second.json")));
  // The first correction stays in the text although this request names only the fifth word.
  EXPECT_EQ(document["text"], "We meet Wednesday, at midday.");
  // The audit is replaced, not extended: it lists this request's one entry, and the earlier
  // correction can be traced only through source_transcript.
  EXPECT_EQ(document["correction_audit"],
            Json::parse(R"({"corrections": [{"expected_text": "noon.", "replacement": "midday.",
                            "word_id": "w000005"}], "source_transcript": ".marlet/artifacts/first.json",
                            "timestamps_preserved": true})"));
  EXPECT_EQ(document["output_path"], ".marlet/artifacts/second.json");
  EXPECT_TRUE(load_transcript(workspace_.root(), ".marlet/artifacts/second.json").ok());
}

}  // namespace
}  // namespace zuvo
