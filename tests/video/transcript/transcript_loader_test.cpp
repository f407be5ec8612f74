/*
 * Feeds load_transcript documents that are whole, broken in one place or broken in two, and checks
 * which message comes back. The rules run in a fixed order: path, size, strict JSON and field
 * types, the analysis-only refusal, the input video, the word count and then the words from first
 * to last. Cases with two faults pin parts of that order, so moving a check can change a message
 * here. The final tests cover the 32 MiB limit, also for input whose size isn't known beforehand.
 */
#include "video/transcript/transcript_loader.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

std::string outcome(const Result<TranscriptResult>& loaded) {
  return loaded.ok() ? "<loaded>" : loaded.error().single_line();
}

// A standard document as the engine writes it; the video it names exists.
Json standard_document() {
  // The values sit on the limits: the first word starts at zero and the second starts exactly
  // where the first ends, at 0.5. A small change to one field is then enough to break one rule.
  return Json::parse(R"({
    "timing_method": "whisper_token_timestamps",
    "acceleration": null,
    "input_path": "media/talk.mp4",
    "output_path": ".marlet/artifacts/talk.json",
    "language": "en",
    "text": "Hello world",
    "word_count": 2,
    "words": [
      {"id": "w000001", "text": "Hello", "normalized": "hello", "start_seconds": 0.0, "end_seconds": 0.5,
       "confidence": 0.9},
      {"id": "w000002", "text": "world", "normalized": "world", "start_seconds": 0.5, "end_seconds": 1.0,
       "confidence": null}
    ]
  })");
}

class TranscriptLoaderTest : public ::testing::Test {
 protected:
  // The loader checks that input_path names an existing video, so without this copy the word rules
  // would never be reached.
  void SetUp() override {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("media"), "talk.mp4");
  }

  Result<TranscriptResult> load_text(std::string_view text) {
    workspace_.write("t.json", text);
    return load_transcript(workspace_.root(), "t.json");
  }
  Result<TranscriptResult> load(const Json& document) { return load_text(to_pretty_json(document)); }

  testing::TempWorkspace workspace_;
};

TEST_F(TranscriptLoaderTest, RefusesEachBrokenDocumentWithItsMessage) {
  // The audio file has to exist; otherwise its case would end in the missing-path message instead
  // of the one about the extension.
  testing::copy_media_fixture(testing::Media::audio_only, workspace_.path("media"), "voice.m4a");
  const std::string kInvalid = "invalid Zuvo JSON document: ";
  // The ID of the failing word follows this prefix. For an empty ID nothing follows, so that case
  // expects the prefix alone, with its trailing blank.
  const std::string kBadWord = "transcript has duplicate IDs, empty words or invalid/overlapping timing at ";
  const std::string kCount = "transcript is empty or word_count disagrees with words";
  const std::string kFiller =
      "filler_detection transcripts are analysis-only; use a standard transcript for captions, subtitles, "
      "corrections or clip proposals";
  const Json filler_block = {{"profile_version", "filler_detection_v1"},
                             {"prompt", "p"},
                             {"warning", "w"},
                             {"candidates", Json::array()}};
  // Each row edits a fresh valid document and states the whole message. Wrong or missing fields
  // fail while the JSON is read; the rest fail in the checks that follow. The ideographic space is
  // three UTF-8 bytes and the C1 character two, so a check of single ASCII bytes would miss both.
  // An overlap needs only a start below the previous end, as 0.499 against 0.5, while equal values
  // are allowed.
  const struct {
    std::string name;
    std::function<void(Json&)> change;
    std::string message;
  } cases[] = {
      {"a required field missing", [](Json& d) { d.erase("words"); }, kInvalid + "missing field `words`"},
      {"a word's end missing", [](Json& d) { d["words"][1].erase("end_seconds"); },
       kInvalid + "missing field `end_seconds`"},
      {"an unknown timing method", [](Json& d) { d["timing_method"] = "whisper"; },
       kInvalid +
           "unknown variant `whisper`, expected one of `legacy_unknown`, `whisper_token_timestamps`, "
           "`dtw_onsets_next_onset_ends`"},
      {"a word that is no record", [](Json& d) { d["words"][0] = "Hello"; },
       kInvalid + "invalid type: string \"Hello\", expected struct TranscriptWord"},
      {"a document that is no record", [](Json& d) { d = 7; },
       kInvalid + "invalid type: integer `7`, expected struct TranscriptResult"},
      {"a document array of the wrong length", [](Json& d) { d = Json::array({"legacy_unknown"}); },
       kInvalid + "invalid length 1, expected struct TranscriptResult with 9 elements"},
      {"a null start", [](Json& d) { d["words"][0]["start_seconds"] = nullptr; },
       kInvalid + "invalid type: null, expected f64"},
      {"a negative word count", [](Json& d) { d["word_count"] = -2; },
       kInvalid + "invalid value: integer `-2`, expected usize"},
      {"a candidate status other than needs_review",
       [&](Json& d) {
         // The block by itself would give the analysis-only message. The unknown status is found
         // earlier, while the fields are read, so its message comes back instead.
         d["filler_detection"] = filler_block;
         d["filler_detection"]["candidates"] = Json::array({{{"word_id", "w000001"},
                                                             {"text", "um"},
                                                             {"start_seconds", 0},
                                                             {"end_seconds", 1},
                                                             {"status", "kept"}}});
       },
       kInvalid + "unknown variant `kept`, expected `needs_review`"},
      {"a filler block, even without candidates", [&](Json& d) { d["filler_detection"] = filler_block; }, kFiller},
      // The analysis-only refusal comes before the input check.
      {"a filler block and a missing video",
       [&](Json& d) {
         d["filler_detection"] = filler_block;
         d["input_path"] = "media/gone.mp4";
       },
       kFiller},
      {"a deleted video", [](Json& d) { d["input_path"] = "media/gone.mp4"; },
       "path does not exist: media/gone.mp4: No such file or directory (os error 2)"},
      {"an audio-only input", [](Json& d) { d["input_path"] = "media/voice.m4a"; },
       "unsupported video extension for: media/voice.m4a"},
      {"an input outside the workspace", [](Json& d) { d["input_path"] = "../talk.mp4"; },
       "path traversal is not allowed"},
      // The input check comes before the word checks.
      {"a deleted video and a wrong count",
       [](Json& d) {
         d["input_path"] = "media/gone.mp4";
         d["word_count"] = 3;
       },
       "path does not exist: media/gone.mp4: No such file or directory (os error 2)"},
      {"a count above the words", [](Json& d) { d["word_count"] = 3; }, kCount},
      {"no words at all",
       [](Json& d) {
         // Zero words and a count of zero agree, so this shows that an empty transcript is refused
         // in its own right.
         d["words"] = Json::array();
         d["word_count"] = 0;
       },
       kCount},
      // The count is checked before any word.
      {"a wrong count and an empty word",
       [](Json& d) {
         d["word_count"] = 1;
         d["words"][0]["text"] = "";
       },
       kCount},
      {"an empty id", [](Json& d) { d["words"][1]["id"] = ""; }, kBadWord},
      {"a repeated id", [](Json& d) { d["words"][1]["id"] = "w000001"; }, kBadWord + "w000001"},
      {"two words in one", [](Json& d) { d["words"][1]["text"] = "big world"; }, kBadWord + "w000002"},
      {"a tab inside", [](Json& d) { d["words"][1]["text"] = "big\tworld"; }, kBadWord + "w000002"},
      {"an ideographic space inside", [](Json& d) { d["words"][1]["text"] = "big\xE3\x80\x80world"; },
       kBadWord + "w000002"},
      {"an empty text", [](Json& d) { d["words"][1]["text"] = ""; }, kBadWord + "w000002"},
      {"blanks only", [](Json& d) { d["words"][1]["text"] = " \n"; }, kBadWord + "w000002"},
      {"a control character", [](Json& d) { d["words"][1]["text"] = "wor\x01ld"; }, kBadWord + "w000002"},
      {"a C1 control character", [](Json& d) { d["words"][1]["text"] = "wor\xC2\x90ld"; }, kBadWord + "w000002"},
      {"a delete character", [](Json& d) { d["words"][1]["text"] = "world\x7F"; }, kBadWord + "w000002"},
      {"a negative first start", [](Json& d) { d["words"][0]["start_seconds"] = -0.5; }, kBadWord + "w000001"},
      {"an end equal to the start", [](Json& d) { d["words"][1]["end_seconds"] = 0.5; }, kBadWord + "w000002"},
      {"an end before the start", [](Json& d) { d["words"][1]["end_seconds"] = 0.25; }, kBadWord + "w000002"},
      {"an overlap", [](Json& d) { d["words"][1]["start_seconds"] = 0.499; }, kBadWord + "w000002"},
      // The first failing word is named, not a later one.
      {"two failing words",
       [](Json& d) {
         d["words"][0]["end_seconds"] = 0.0;
         d["words"][1]["id"] = "";
       },
       kBadWord + "w000001"},
  };
  for (const auto& c : cases) {
    Json document = standard_document();
    c.change(document);
    EXPECT_EQ(outcome(load(document)), c.message) << c.name;
  }
}

TEST_F(TranscriptLoaderTest, RefusesTextThatIsNoSingleStrictDocument) {
  const std::string document = to_pretty_json(standard_document());
  // The first rows are empty text, a document without its last byte and a valid document followed
  // by a second value. In the last two a key is repeated, once at the top and once inside a word;
  // both objects also lack required fields, yet the duplicate is what gets reported.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "invalid Zuvo JSON document: "},
      {document.substr(0, document.size() - 1), "invalid Zuvo JSON document: "},
      {document + " {}", "invalid Zuvo JSON document: "},
      {"{\"text\": \"a\", \"text\": \"b\"}", "invalid Zuvo JSON document: duplicate field `text`"},
      {"{\"language\": \"en\", \"words\": [{\"id\": \"x\", \"id\": \"y\"}]}",
       "invalid Zuvo JSON document: duplicate field `id`"},
  };
  for (const auto& c : cases) {
    const auto loaded = load_text(c.text);
    ASSERT_FALSE(loaded.ok()) << c.text;
    EXPECT_EQ(loaded.error().message(), "invalid Zuvo JSON document");
    EXPECT_EQ(loaded.error().chain().size(), 2u) << loaded.error().single_line();
    EXPECT_TRUE(loaded.error().single_line().starts_with(c.message)) << loaded.error().single_line();
  }
}

TEST_F(TranscriptLoaderTest, LoadsWhatTheRulesAllow) {
  // These rows mark where the rules stop. A trailing blank is fine although one inside a word is
  // not, gaps between words are fine although overlaps are not, and an ID must be unique and
  // non-empty but needs no numbering.
  const struct {
    std::string name;
    std::function<void(Json&)> change;
  } cases[] = {
      {"touching words at zero", [](Json&) {}},
      {"extra keys anywhere",
       [](Json& d) {
         d["correction_audit"] = Json::array({{{"word_id", "w000001"}, {"from", "Helo"}}});
         d["words"][0]["speaker"] = "A";
       }},
      {"a trailing blank in a text", [](Json& d) { d["words"][1]["text"] = "world "; }},
      {"a gap between words", [](Json& d) { d["words"][1]["start_seconds"] = 0.75; }},
      {"a word given as an array of its fields",
       [](Json& d) { d["words"][1] = Json::array({"w000002", "world", "world", 0.5, 1.0, nullptr}); }},
      {"an id that is no position", [](Json& d) { d["words"][1]["id"] = "second"; }},
  };
  for (const auto& c : cases) {
    Json document = standard_document();
    c.change(document);
    EXPECT_EQ(outcome(load(document)), "<loaded>") << c.name;
  }
}

TEST_F(TranscriptLoaderTest, ReadsOptionalFieldsAndTheArrayForm) {
  Json document = standard_document();
  document.erase("timing_method");
  document.erase("acceleration");
  // The stored key is kept as it is, neither checked against the text nor derived again from it.
  document["words"][1]["normalized"] = "not the key of its text";
  const auto loaded = load(document);
  ASSERT_TRUE(loaded.ok()) << loaded.error().single_line();
  // A missing timing_method is no error and falls back to legacy_unknown, unlike an unknown name,
  // which is refused.
  EXPECT_EQ(loaded->timing_method, TimingMethod::legacy_unknown);
  EXPECT_FALSE(loaded->acceleration.has_value());
  EXPECT_EQ(loaded->words[0].confidence, 0.9);
  EXPECT_FALSE(loaded->words[1].confidence.has_value());
  EXPECT_EQ(loaded->words[1].normalized, "not the key of its text");

  // The whole document as an array of its nine fields, in declaration order.
  const Json as_array = Json::array(
      {"dtw_onsets_next_onset_ends", nullptr,
       Json::array({"cpu", Json::array(), "No verified GPU backend in this transcription's diagnostics", "unverified"}),
       "media/talk.mp4", "t.json", "auto", "Hello world", 2, standard_document()["words"]});
  // Position decides the meaning in this form, also in the nested acceleration array: backend,
  // evidence, fallback reason, word alignment. An absent optional field keeps its place as null,
  // as the second element does here.
  const auto from_array = load(as_array);
  ASSERT_TRUE(from_array.ok()) << from_array.error().single_line();
  EXPECT_EQ(from_array->timing_method, TimingMethod::dtw_onsets_next_onset_ends);
  ASSERT_TRUE(from_array->acceleration.has_value());
  EXPECT_EQ(from_array->acceleration->backend, AccelerationBackend::cpu);
  EXPECT_EQ(from_array->language, "auto");
  EXPECT_EQ(from_array->words.size(), 2u);
}

TEST_F(TranscriptLoaderTest, WrittenDocumentsLoadBackEqualUnlessAnalysisOnly) {
  TranscriptResult transcript;
  transcript.timing_method = TimingMethod::whisper_token_timestamps;
  TranscriptionAcceleration acceleration;
  acceleration.backend = AccelerationBackend::metal;
  acceleration.backend_evidence = {"whisper_backend_init_gpu: using Metal backend"};
  transcript.acceleration = acceleration;
  transcript.input_path = "media/talk.mp4";
  transcript.output_path = ".marlet/artifacts/t.json";
  transcript.language = "en";
  transcript.text = "Um, caf\xC3\xA9 \"ok\"";
  transcript.word_count = 3;
  transcript.words = {{"w000001", "Um,", "um", 0.0, 0.25, 0.4},
                      {"w000002", "caf\xC3\xA9", "caf", 0.25, 0.5, std::nullopt},
                      {"w000003", "\"ok\"", "ok", 0.5, 1.0, 1.0}};
  const std::string written = transcript_to_pretty_json(transcript);
  const auto loaded = load_text(written);
  ASSERT_TRUE(loaded.ok()) << loaded.error().single_line();
  EXPECT_EQ(transcript_to_pretty_json(*loaded), written);

  transcript.filler_detection = build_filler_detection(TranscriptionProfile::filler_detection, transcript.words);
  EXPECT_EQ(outcome(load_text(transcript_to_pretty_json(transcript))),
            "filler_detection transcripts are analysis-only; use a standard transcript for captions, subtitles, "
            "corrections or clip proposals");

  // A start that is not finite is written as null, which the reader refuses.
  transcript.filler_detection.reset();
  // JSON has no form for NaN. A null is fine for confidence, which is optional, but a start must
  // be a number.
  transcript.words[1].start_seconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(outcome(load_text(transcript_to_pretty_json(transcript))),
            "invalid Zuvo JSON document: invalid type: null, expected f64");
}

TEST_F(TranscriptLoaderTest, ThePathRulesComeFirst) {
  EXPECT_EQ(outcome(load_transcript(workspace_.root(), "missing.json")),
            "path does not exist: missing.json: No such file or directory (os error 2)");
  EXPECT_EQ(outcome(load_transcript(workspace_.root(), "/etc/passwd")),
            "path must be relative to the configured workspace root");
  // A folder passes the path rules and fails only when it is read, so the system's error comes
  // back as it is.
  fs::create_directory(workspace_.path("folder.json"));
  EXPECT_EQ(outcome(load_transcript(workspace_.root(), "folder.json")), "Is a directory (os error 21)");
}

TEST_F(TranscriptLoaderTest, ThirtyTwoMebibytesExactlyIsTheLimit) {
  constexpr std::size_t kLimit = 33554432;
  std::string text = to_pretty_json(standard_document());
  // Blanks after a JSON value are legal, so padding reaches the limit without making the document
  // invalid. One more blank, 33554433 bytes in all, is refused.
  text.resize(kLimit, ' ');
  EXPECT_EQ(outcome(load_text(text)), "<loaded>");
  text.push_back(' ');
  const auto over = load_text(text);
  EXPECT_EQ(outcome(over), "JSON exceeds 32 MiB; refusing an unbounded load");
  // A single link means the parser added nothing: the size is refused before any parsing.
  EXPECT_EQ(over.error().chain().size(), 1u);
}

// A file whose metadata shows nothing to fear but which keeps growing while it
// is read (here a named pipe, size 0) is still read no further than the limit.
TEST_F(TranscriptLoaderTest, AFileThatGrowsAfterTheSizeCheckIsNotReadUnbounded) {
  const fs::path pipe = workspace_.path("growing.json");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Written by the feeder thread and read here only after join(), which is what makes a plain
  // integer enough.
  std::size_t fed_bytes = 0;
  std::thread feeder([&] {
    // The reader's close ends the feed with EPIPE, not with a signal.
    sigset_t pipe_signal;
    // SIGPIPE goes to the thread that wrote, so blocking it in the feeder is enough; its default
    // action would end the whole test program.
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // Opening for writing succeeds only once the loader has the pipe open for reading.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int fd = -1;
    // Without a reader a non-blocking open fails with ENXIO and is tried again. A blocking open
    // would wait forever if the loader refused the path first, and join() would hang with it.
    while ((fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::string chunk(1 << 16, ' ');
    // The descriptor blocks again by now, so a full pipe makes write wait for the loader. Left
    // non-blocking, write would fail with EAGAIN and the feed would stop early. Chunks are 65536
    // bytes, so 512 of them make up the limit.
    while (true) {
      const ssize_t wrote = ::write(fd, chunk.data(), chunk.size());
      if (wrote <= 0) break;
      fed_bytes += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  });
  const auto loaded = load_transcript(workspace_.root(), "growing.json");
  // The loader has to close the pipe before it returns; if it didn't, the feeder would block on a
  // full pipe and this join would never end.
  feeder.join();
  EXPECT_EQ(outcome(loaded), "JSON exceeds 32 MiB; refusing an unbounded load");
  // To know that the limit is passed the loader must take at least one byte beyond it. The upper
  // bound allows that byte and 1 MiB waiting in the pipe, 34603009 bytes in all.
  EXPECT_GT(fed_bytes, 33554432u);
  // What the loader read, plus at most the pipe buffer the feeder filled before the close.
  EXPECT_LE(fed_bytes, 33554432u + 1u + (1u << 20));
}

}  // namespace
}  // namespace zuvo
