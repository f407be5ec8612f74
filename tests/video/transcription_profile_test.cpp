/*
 * Follows filler analysis from transcript words to the check a reader sees. The profile decides
 * whether a detection is built at all, the language gate answers whether the analysis may run, and
 * the notes turn each outcome into a passed or failed check with its reasons. The JSON tests hold
 * the written forms and the reader's error messages fixed, so a renamed or reordered field shows
 * up here.
 */
#include "video/transcription_profile.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// Only the first and fourth words are fillers. "uhm" and "aha" are near misses that must stay out,
// and the confidences run from absent through 0.02 to 0.99. Other tests pick words and candidates
// by position, so the order matters.
const std::vector<TranscriptWord> kWords = {
    {"w000001", "Um,", "um", 0.5, 0.75, std::nullopt},
    {"w000002", "Uhm", "uhm", 0.75, 1.0, 0.3},
    {"w000003", "we", "we", 1.0, 1.25, 0.99},
    {"w000004", "ERMM", "ermm", 1.25, 1.5, 0.02},
    {"w000005", "aha", "aha", 1.5, 2.0, 0.8},
};

TEST(TranscriptionProfileTest, FillerWordsBecomeCandidatesAsWritten) {
  // The standard profile gives no detection even though these words contain fillers.
  EXPECT_FALSE(build_filler_detection(TranscriptionProfile::standard, kWords).has_value());

  const auto detection = build_filler_detection(TranscriptionProfile::filler_detection, kWords);
  ASSERT_TRUE(detection.has_value());
  EXPECT_EQ(detection->profile_version, "filler_detection_v1");
  // The byte counts pin both texts themselves; comparing them with their constants, as below,
  // would still pass after an edit to the wording.
  EXPECT_EQ(detection->prompt.size(), 54u);
  EXPECT_EQ(detection->warning.size(), 234u);
  const std::vector<FillerCandidate> expected = {
      {"w000001", "Um,", 0.5, 0.75, std::nullopt, FillerCandidateStatus::needs_review},
      // No word is skipped for a low confidence.
      {"w000004", "ERMM", 1.25, 1.5, 0.02, FillerCandidateStatus::needs_review},
  };
  EXPECT_EQ(detection->candidates, expected);

  // A run that finds nothing still gives a detection, with an empty list and both texts, which
  // keeps it distinct from a profile that never looked.
  const auto none = build_filler_detection(TranscriptionProfile::filler_detection,
                                           std::vector<TranscriptWord>{kWords[2]});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->candidates.empty());
  EXPECT_EQ(none->prompt, kFillerPrimingPrompt);
  EXPECT_EQ(none->warning, kFillerDetectionWarning);
}

TEST(TranscriptionProfileTest, JsonFormsAndReader) {
  FillerDetection detection{"filler_detection_v1", "p", "w",
                            {{"w000009", "uh", 2.5, 3.0, 0.25, FillerCandidateStatus::needs_review}}};
  // This form keeps the fields in their declared order, with profile_version first and candidates
  // last.
  EXPECT_EQ(to_compact_json(filler_detection_to_json(detection)),
            R"({"profile_version":"filler_detection_v1","prompt":"p","warning":"w","candidates":[{"word_id":"w000009","text":"uh","start_seconds":2.5,"end_seconds":3.0,"confidence":0.25,"status":"needs_review"}]})");
  // The value form holds the same data with its keys sorted by name, in the nested candidate too,
  // so the two strings are not interchangeable.
  EXPECT_EQ(to_compact_json(filler_detection_to_value(detection)),
            R"({"candidates":[{"confidence":0.25,"end_seconds":3.0,"start_seconds":2.5,"status":"needs_review","text":"uh","word_id":"w000009"}],"profile_version":"filler_detection_v1","prompt":"p","warning":"w"})");

  // Read back, also from the array form and with confidence left out.
  const auto read = read_record<FillerDetection>(Json::parse(
      R"(["v", "p", "w", [{"word_id": "w1", "text": "um", "start_seconds": 1, "end_seconds": 2, "status": "needs_review"}]])"));
  // The outer array is read by position, the candidate inside it by field name, and whole numbers
  // are accepted for the seconds.
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  EXPECT_EQ(read->candidates.at(0).word_id, "w1");
  EXPECT_FALSE(read->candidates.at(0).confidence.has_value());

  const struct {
    const char* json;
    std::string message;
  } refused[] = {
      {R"({"profile_version": "v", "prompt": "p", "warning": "w"})", "missing field `candidates`"},
      {R"("filler")", "invalid type: string \"filler\", expected struct FillerDetection"},
      {R"({"profile_version": "v", "prompt": "p", "warning": "w", "candidates": [{"word_id": "w1", "text": "um",
          "start_seconds": 1, "end_seconds": 2}]})",
       "missing field `status`"},
  };
  // A field missing inside a candidate is reported as tersely as one missing at the top: the
  // message names the field but not the element it belongs to.
  for (const auto& c : refused) {
    const auto result = read_record<FillerDetection>(Json::parse(c.json));
    ASSERT_FALSE(result.ok()) << c.json;
    EXPECT_EQ(result.error().single_line(), c.message);
  }

  EXPECT_EQ(Codec<TranscriptionProfile>::definition(),
            Json::parse(R"({"type": "string", "enum": ["standard", "filler_detection"]})"));
}

TEST(TranscriptionProfileTest, LanguageGateAnswersEnglishOnlyForEn) {
  // Without a request the language is not judged: "fr" gets the same answer as "en", not an
  // unsupported one.
  EXPECT_EQ(filler_analysis_language_gate(false, "en"), FillerLanguageGate(FillerNotRequested{}));
  EXPECT_EQ(filler_analysis_language_gate(false, "fr"), FillerLanguageGate(FillerNotRequested{}));
  EXPECT_EQ(filler_analysis_language_gate(true, "en"), FillerLanguageGate(FillerEnglishRequested{}));
  // The match is exact, so case variants, a region suffix, "auto" and an empty language are all
  // refused, and the answer carries the language just as it was given.
  for (const std::string language : {"En", "EN", "en-US", "auto", "", "de"}) {
    EXPECT_EQ(filler_analysis_language_gate(true, language),
              FillerLanguageGate(FillerUnsupportedLanguage{language}))
        << language;
  }
}

TEST(TranscriptionProfileTest, NotesNameEachReasonToLook) {
  const auto not_requested = filler_analysis_notes(FillerNotRequested{});
  // Analysis nobody asked for passes with no details, whereas a requested one that cannot run
  // fails and says why.
  EXPECT_EQ(not_requested, (CleanupCheck{CleanupCheckKind::filler_candidates_reviewed, true, {}}));

  const auto unsupported = filler_analysis_notes(FillerUnsupportedLanguage{"En"});
  EXPECT_EQ(unsupported,
            (CleanupCheck{CleanupCheckKind::filler_candidates_reviewed, false,
                          {"English filler analysis cannot run for language=En; resolve the spoken language or use "
                           "an appropriate reviewed detection workflow."}}));

  // Dereferencing the result is valid because this profile always returned a detection above; it
  // holds two candidates, w000001 and w000004.
  FillerAnalysisCompleted completed{
      "talk-filler-analysis.json", *build_filler_detection(TranscriptionProfile::filler_detection, kWords)};
  // Times are printed with three decimals: 1.2345 is expected as 1.234, and 12.0 as 12.000.
  completed.detection.candidates[1].start_seconds = 1.2345;
  completed.detection.candidates[1].end_seconds = 12.0;
  const auto notes = filler_analysis_notes(completed);
  EXPECT_EQ(notes.kind, CleanupCheckKind::filler_candidates_reviewed);
  EXPECT_FALSE(notes.passed);
  // The literals are split after \x93 because a hex escape takes in every hex digit that follows,
  // and would otherwise swallow the start of the end time.
  const std::vector<std::string> expected = {
      "Filler candidate w000001 Um, at 0.500\xE2\x80\x93" "0.750s needs independent acoustic boundary review; "
      "analysis=talk-filler-analysis.json. Do not cut from primed token times.",
      "Filler candidate w000004 ERMM at 1.234\xE2\x80\x93" "12.000s needs independent acoustic boundary review; "
      "analysis=talk-filler-analysis.json. Do not cut from primed token times.",
  };
  EXPECT_EQ(notes.details, expected);

  // The check fails only on account of its candidates: once the list is empty, the same completed
  // analysis passes.
  completed.detection.candidates.clear();
  EXPECT_TRUE(filler_analysis_notes(completed).passed);

  EXPECT_EQ(to_compact_json(write_record(unsupported)),
            R"({"kind":"filler_candidates_reviewed","passed":false,"details":["English filler analysis cannot run for language=En; resolve the spoken language or use an appropriate reviewed detection workflow."]})");
}

}  // namespace
}  // namespace zuvo
