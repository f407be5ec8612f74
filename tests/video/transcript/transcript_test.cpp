/*
 * Pins the exact JSON text of a transcript in its two forms. `transcript_to_pretty_json` gives the
 * indented document in a fixed field order starting with `timing_method`, while the `*_to_value`
 * functions give values whose keys sort by byte order. The tests fill a `TranscriptResult` by hand
 * and compare whole strings, so a changed field order, indent or number format fails them. A time
 * that is infinite or NaN comes out as `null`.
 */
#include "video/transcript/transcript.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// Leaves `acceleration` and `filler_detection` unset, and the two are written differently: the
// first appears as `null`, the second has no key at all.
TranscriptResult standard_transcript() {
  TranscriptResult t;
  t.timing_method = TimingMethod::whisper_token_timestamps;
  t.input_path = "media/talk.mp4";
  t.output_path = ".marlet/artifacts/talk.json";
  t.language = "en";
  t.text = "Hello, \"world\"";
  t.word_count = 2;
  t.words = {{"w000001", "Hello,", "hello", 0.0, 0.48, 0.91},
             {"w000002", "\"world\"", "world", 0.48, 1.0, std::nullopt}};
  return t;
}

TEST(TranscriptTest, StandardDocumentFileForm) {
  EXPECT_EQ(transcript_to_pretty_json(standard_transcript()),
            R"({
  "timing_method": "whisper_token_timestamps",
  "acceleration": null,
  "input_path": "media/talk.mp4",
  "output_path": ".marlet/artifacts/talk.json",
  "language": "en",
  "text": "Hello, \"world\"",
  "word_count": 2,
  "words": [
    {
      "id": "w000001",
      "text": "Hello,",
      "normalized": "hello",
      "start_seconds": 0.0,
      "end_seconds": 0.48,
      "confidence": 0.91
    },
    {
      "id": "w000002",
      "text": "\"world\"",
      "normalized": "world",
      "start_seconds": 0.48,
      "end_seconds": 1.0,
      "confidence": null
    }
  ]
})");
}

TEST(TranscriptTest, FillerDocumentFileFormWithAccelerationAndNonFiniteTimes) {
  TranscriptResult t;
  t.timing_method = TimingMethod::dtw_onsets_next_onset_ends;
  TranscriptionAcceleration acceleration;
  acceleration.backend = AccelerationBackend::metal;
  acceleration.backend_evidence = {"whisper_backend_init_gpu: using Metal backend"};
  t.acceleration = acceleration;
  t.input_path = "a.mov";
  t.output_path = "x/y.json";
  t.language = "en";
  // The space after `\x01` ends the hex escape; without it the letters `caf` would be read as more
  // hex digits. The document escapes the tab and the control byte, while the two UTF-8 bytes of é
  // pass through unchanged.
  t.text = "Um,\tok\x01 caf\xC3\xA9";
  t.word_count = 1;
  t.words = {{"w000001", "Um,", "um", 0.5, std::numeric_limits<double>::infinity(), std::nullopt}};
  t.filler_detection = build_filler_detection(TranscriptionProfile::filler_detection, t.words);
  // The candidate holds its own end time: it is now written as 0.75, while the word it names still
  // has an infinite end and is written with `null`.
  t.filler_detection->candidates.at(0).end_seconds = 0.75;
  EXPECT_EQ(transcript_to_pretty_json(t),
            R"({
  "timing_method": "dtw_onsets_next_onset_ends",
  "filler_detection": {
    "profile_version": "filler_detection_v1",
    "prompt": "Um, well, uh, I mean, erm, you know, ah, let me think.",
    "warning": "Priming can invent fillers. Candidates require independent audio/boundary review; zero candidates does not prove filler-free audio. Token times are not safe cut boundaries. Do not use this transcript for captions or automatic cleanup.",
    "candidates": [
      {
        "word_id": "w000001",
        "text": "Um,",
        "start_seconds": 0.5,
        "end_seconds": 0.75,
        "confidence": null,
        "status": "needs_review"
      }
    ]
  },
  "acceleration": {
    "backend": "metal",
    "backend_evidence": [
      "whisper_backend_init_gpu: using Metal backend"
    ],
    "fallback_reason": null,
    "word_alignment": "unverified"
  },
  "input_path": "a.mov",
  "output_path": "x/y.json",
  "language": "en",
  "text": "Um,\tok\u0001 café",
  "word_count": 1,
  "words": [
    {
      "id": "w000001",
      "text": "Um,",
      "normalized": "um",
      "start_seconds": 0.5,
      "end_seconds": null,
      "confidence": null
    }
  ]
})");

  // Emptied lists stay in the document as `[]` on one line, and the text stops at the closing
  // brace with no newline after it.
  t.words.clear();
  t.word_count = 0;
  t.filler_detection->candidates.clear();
  const std::string empty = transcript_to_pretty_json(t);
  EXPECT_NE(empty.find("\"candidates\": []"), std::string::npos) << empty;
  EXPECT_TRUE(empty.ends_with("\"word_count\": 0,\n  \"words\": []\n}")) << empty;
}

TEST(TranscriptTest, ValueFormsListKeysInByteOrder) {
  const TranscriptWord word{"w000007", "don't", "don't", 1.25, std::nan(""), std::nullopt};
  const Json value = transcript_word_to_value(word);
  EXPECT_EQ(to_compact_json(value),
            R"({"confidence":null,"end_seconds":null,"id":"w000007","normalized":"don't","start_seconds":1.25,"text":"don't"})");
  // The NaN is already null in the value itself, before it becomes text.
  EXPECT_TRUE(value["end_seconds"].is_null());

  EXPECT_TRUE(transcription_acceleration_to_value(std::nullopt).is_null());
  TranscriptionAcceleration acceleration;
  acceleration.backend = AccelerationBackend::cpu;
  acceleration.fallback_reason = std::string(kNoVerifiedGpuReason);
  EXPECT_EQ(to_compact_json(transcription_acceleration_to_value(acceleration)),
            R"({"backend":"cpu","backend_evidence":[],"fallback_reason":"No verified GPU backend in this transcription's diagnostics","word_alignment":"unverified"})");
}

// Six digits is a minimum width, not a limit: 42 is padded to `w000042`, while 1000000 takes seven
// digits. From there on ids no longer sort as text in word order, since `w1000000` comes before
// `w999999`.
TEST(TranscriptTest, WordIdsCountFromOneInAtLeastSixDigits) {
  EXPECT_EQ(transcript_word_id(1), "w000001");
  EXPECT_EQ(transcript_word_id(42), "w000042");
  EXPECT_EQ(transcript_word_id(999999), "w999999");
  EXPECT_EQ(transcript_word_id(1000000), "w1000000");
}

}  // namespace
}  // namespace zuvo
