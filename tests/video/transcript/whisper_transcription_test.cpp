/*
 * Runs `transcribe_with_whisper` from request to saved document against a scripted whisper program
 * and generated tone speech. The fixture writes the program and a model file into a scratch
 * folder, puts the media in a separate workspace, and lets the engine run the call. A test then
 * looks at four things: the returned result, the files in the artifacts folder, the command lines
 * the program recorded, and the engine's stage counters. `with_standin` has to come before `runs`,
 * which reads the folder of the latest program.
 */
#include "video/transcript/whisper_transcription.h"

#include <gtest/gtest.h>

#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"
#include "support/whisper_standin.h"
#include "video/transcript/transcript_loader.h"
#include "video/transcript/word_keys.h"

namespace zuvo {
namespace {

using testing::TempWorkspace;
using testing::TestEngine;
using testing::ToneSpeech;
using testing::WhisperStandin;

// Holds one engine over one workspace, while a test may make several contexts from it. Those
// contexts share the artifacts folder and the stage counters, so each successful transcription in
// a test needs an output name of its own.
class WhisperTranscriptionTest : public ::testing::Test {
 protected:
  // The engine's context with the stand-in behaving as `behaviour` and the model `model_name`.
  EngineContext with_standin(WhisperStandin behaviour = {}, const std::string& model_name = "ggml-base.en.bin") {
    // A folder per behaviour: contexts made together must not share one wrapper.
    last_standin_ = standin_ / std::to_string(standins_made_++);
    // `last_standin_` has just moved to this new folder, so `runs` no longer sees calls made
    // through contexts created earlier. A test that needs their command lines has to read them
    // before calling this again.
    const auto program = testing::write_whisper_standin(last_standin_, behaviour);
    return testing::with_whisper(engine_.context(), program, testing::write_whisper_model(models_, model_name));
  }

  // Returns the name it was given, so that a call can stand directly in a request as its input
  // path, relative to the workspace root.
  std::string add_speech(ToneSpeech kind, const std::string& name) {
    testing::copy_fixture_file(testing::tone_speech_fixture(kind), workspace_.root(), name);
    return name;
  }

  // The engine drives the call to its end before this returns, so a context made as a temporary in
  // the argument list lives long enough.
  Result<TranscriptResult> transcribe(const EngineContext& context, TranscriptionRequest request) {
    return engine_.run(transcribe_with_whisper(context, request));
  }

  // Leaves the profile and word alignment at their defaults; tests that need others set them on
  // the returned request.
  static TranscriptionRequest request(std::string input, std::string output, std::string language = "en") {
    TranscriptionRequest r;
    r.input_path = std::move(input);
    r.output_name = std::move(output);
    r.language = std::move(language);
    return r;
  }

  // The runs of the wrapper made last.
  std::vector<std::vector<std::string>> runs() const { return testing::whisper_standin_runs(last_standin_); }

  // Compares words by their normalized form, so case and punctuation do not matter to the tests
  // that use it.
  std::vector<std::string> keys(const std::vector<TranscriptWord>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.normalized);
    return out;
  }

  // The expected counterpart of `keys`: the script's words passed through `normalize_word_key`,
  // with fillers kept only when asked for. The result stays in script order.
  std::vector<std::string> scripted_keys(bool with_fillers) {
    std::vector<std::string> out;
    for (const auto& w : testing::scripted_words(testing::tone_script())) {
      if (!w.filler || with_fillers) out.push_back(normalize_word_key(w.text));
    }
    return out;
  }

  // Member order matters here. The paths below are built from `scratch_` and the engine from
  // `workspace_`, so both folders must be declared first. Members are destroyed in reverse, so the
  // engine also goes before the folders it uses.
  TempWorkspace workspace_;
  TempWorkspace scratch_;
  std::filesystem::path standin_ = scratch_.path("standin");
  std::filesystem::path models_ = scratch_.path("models");
  std::filesystem::path last_standin_;
  int standins_made_ = 0;
  TestEngine engine_{workspace_.root()};
};

TEST_F(WhisperTranscriptionTest, ToneSpeechGivesTheScriptsWordsAndASavedDocument) {
  const EngineContext context = with_standin();
  const std::string input = add_speech(ToneSpeech::mov_pcm, "talk.mov");
  ::testing::internal::CaptureStderr();
  auto result = transcribe(context, request(input, "talk.json"));
  // Ends the capture before the first fatal assertion, which would otherwise leave the test with
  // stderr still redirected.
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  EXPECT_NE(diagnostics.find("Zuvo transcription: "), std::string::npos) << diagnostics;

  // Fillers are left out without the priming prompt, and the noise burst is no word.
  std::vector<testing::ScriptedWord> expected;
  for (auto& w : testing::scripted_words(testing::tone_script())) {
    if (!w.filler) expected.push_back(w);
  }
  // Fatal, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(result->words.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result->words[i].text, expected[i].text);
    // Start and end may each differ from the script by just over a hundredth of a second.
    EXPECT_NEAR(result->words[i].start_seconds, expected[i].start_seconds, 0.0101) << expected[i].text;
    EXPECT_NEAR(result->words[i].end_seconds, expected[i].end_seconds, 0.0101) << expected[i].text;
  }
  EXPECT_EQ(result->text, "Hello, today. we cut the video. Thanks for watching everyone.");
  EXPECT_EQ(result->timing_method, TimingMethod::whisper_token_timestamps);
  // The request gave a bare file name; the result reports where it was saved, relative to the
  // workspace.
  EXPECT_EQ(result->output_path, ".marlet/artifacts/talk.json");
  EXPECT_EQ(result->word_count, expected.size());
  ASSERT_TRUE(result->acceleration.has_value());
  EXPECT_EQ(result->acceleration->backend, AccelerationBackend::cpu);  // "no GPU found"
  EXPECT_FALSE(result->filler_detection.has_value());

  const auto saved = testing::read_file(context.artifacts_dir / "talk.json");
  // The file holds exactly the pretty form of the returned result, so caller and file cannot
  // disagree on any field written there.
  EXPECT_EQ(saved, transcript_to_pretty_json(*result));
  auto loaded = load_transcript(workspace_.root(), ".marlet/artifacts/talk.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error().single_line();
  // Reading the document back gives equal words, so the times and confidences survive being
  // written as decimal text.
  EXPECT_EQ(loaded->words, result->words);

  // The command line, with canonical absolute paths; the workspace is gone afterwards.
  ASSERT_EQ(runs().size(), 1u);
  // Copied on purpose: `runs` returns a temporary, and a reference to its first element would
  // dangle after this line.
  const auto args = runs()[0];
  // Fatal, because the fixed positions and iterator ranges below rely on nine arguments.
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(args[0], "-m");
  EXPECT_EQ(args[1], (models_ / "ggml-base.en.bin").string());
  EXPECT_EQ(args[2], "-f");
  EXPECT_TRUE(std::filesystem::path(args[3]).is_absolute());
  EXPECT_EQ(std::filesystem::path(args[3]).filename(), "speech.wav");
  EXPECT_EQ(std::vector<std::string>(args.begin() + 4, args.begin() + 8),
            (std::vector<std::string>{"-l", "en", "-ojf", "-of"}));
  // The `-of` value is a path without an extension; whisper-cli adds `.json` to it.
  EXPECT_EQ(std::filesystem::path(args[8]).filename(), "whisper-transcript");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(args[8]).parent_path()));

  // A second transcription of the unchanged source reuses its speech audio.
  ASSERT_TRUE(transcribe(context, request(input, "again.json")).ok());
  // The counters add up over both calls: the first extracts audio, the second reuses it, and
  // whisper itself runs twice. A stage count of 2 for extraction would mean that the reuse had
  // been lost.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_extraction), 1u);
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_extraction_reuse), 1u);
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::transcription), 2u);
}

TEST_F(WhisperTranscriptionTest, EveryContainerAndACutAacCopyTranscribeToTheirWords) {
  const EngineContext context = with_standin();
  const auto standard = scripted_keys(false);
  // `talk.WAV` has an upper-case extension, which must be accepted like the lower-case ones.
  const struct {
    ToneSpeech kind;
    const char* name;
  } inputs[] = {{ToneSpeech::mp4_aac, "talk.mp4"}, {ToneSpeech::m4a, "talk.m4a"}, {ToneSpeech::wav, "talk.WAV"},
                {ToneSpeech::flac, "talk.flac"},  {ToneSpeech::mp3, "talk.mp3"}, {ToneSpeech::ogg, "talk.ogg"}};
  for (const auto& in : inputs) {
    // The whole input name goes into the output name, as in `talk.mp4.json`. With the stem alone,
    // all six would ask for `talk.json` and the second would be refused.
    auto result = transcribe(context, request(add_speech(in.kind, in.name), std::string(in.name) + ".json"));
    ASSERT_TRUE(result.ok()) << in.name << ": " << result.error().single_line();
    EXPECT_EQ(keys(result->words), standard) << in.name;
  }

  // "cut the video." and the pause taken out, the joins crossfaded, re-encoded to AAC.
  const auto words = testing::scripted_words(testing::tone_script());
  // The indexes count the script's fillers too, so "we" is at 3 although only "Hello," and
  // "today." come before it in the standard transcript. The 0.07 s kept on each side of the join
  // is longer than the 0.04 s crossfade, so the fade stays 0.03 s clear of both words.
  const double first_end = words[3].end_seconds + 0.07;     // after "we"
  const double second_start = words[7].start_seconds - 0.07;  // before "Thanks"
  // `atrim` keeps the original timestamps, so each part is shifted back to zero before the two are
  // joined. The crossfade overlaps them, which makes the result 0.04 s shorter than the sum of the
  // parts.
  const std::string graph = "[0:a]atrim=0:" + std::to_string(first_end) + ",asetpts=PTS-STARTPTS[a];[0:a]atrim=" +
                            std::to_string(second_start) + ",asetpts=PTS-STARTPTS[b];[a][b]acrossfade=d=0.04[out]";
  // Cut from the WAV fixture, so this audio goes through AAC encoding once.
  const auto cut = testing::cached_fixture(
      {"tone_speech_cut.m4a",
       {"-i", testing::tone_speech_fixture(ToneSpeech::wav).string(), "-filter_complex", graph, "-map", "[out]",
        "-c:a", "aac"}});
  testing::copy_fixture_file(cut, workspace_.root(), "cut.m4a");
  auto result = transcribe(context, request("cut.m4a", "cut.json"));
  ASSERT_TRUE(result.ok()) << result.error().single_line();
  // "cut", "the" and "video" are gone, and the words on both sides of the join remain whole.
  EXPECT_EQ(keys(result->words),
            (std::vector<std::string>{"hello", "today", "we", "thanks", "for", "watching", "everyone"}));
}

TEST_F(WhisperTranscriptionTest, ProfileModeAndAlignmentShapeTheCommand) {
  const std::string input = add_speech(ToneSpeech::wav, "talk.wav");

  // Not const, because the mode is changed on this context before it is used.
  EngineContext software = with_standin();
  software.transcription = AccelerationMode::software;
  auto plain = transcribe(software, request(input, "soft.json"));
  ASSERT_TRUE(plain.ok()) << plain.error().single_line();
  // Software mode puts `-ng` in front of the other arguments.
  EXPECT_EQ(runs().back().at(0), "-ng");
  EXPECT_EQ(plain->acceleration->backend, AccelerationBackend::cpu);

  const EngineContext context = with_standin();
  TranscriptionRequest fillers = request(input, "fillers.json");
  fillers.profile = TranscriptionProfile::filler_detection;
  auto primed = transcribe(context, fillers);
  ASSERT_TRUE(primed.ok()) << primed.error().single_line();
  // Read straight after its own call, since `back` gives whichever run came last.
  const auto primed_args = runs().back();
  EXPECT_EQ(std::vector<std::string>(primed_args.begin(), primed_args.begin() + 3),
            (std::vector<std::string>{"--prompt", std::string(kFillerPrimingPrompt), "-m"}));
  // With the priming prompt the fillers appear among the words themselves, as well as in the
  // candidate list checked below.
  EXPECT_EQ(keys(primed->words), scripted_keys(true));
  ASSERT_TRUE(primed->filler_detection.has_value());
  std::vector<std::string> candidates;
  for (const auto& c : primed->filler_detection->candidates) candidates.push_back(c.text);
  EXPECT_EQ(candidates, (std::vector<std::string>{"um", "uh"}));

  // A video this time: the transcript loader takes only transcripts of videos.
  TranscriptionRequest aligned = request(add_speech(ToneSpeech::mov_pcm, "talk.mov"), "aligned.json");
  aligned.word_alignment = true;
  auto dtw = transcribe(context, aligned);
  ASSERT_TRUE(dtw.ok()) << dtw.error().single_line();
  const auto aligned_args = runs().back();
  // The `-dtw` value comes from the model's file name: `ggml-base.en.bin` without `ggml-` and
  // `.bin` is `base.en`. That is why alignment depends on how the model file is named.
  EXPECT_EQ(std::vector<std::string>(aligned_args.begin(), aligned_args.begin() + 4),
            (std::vector<std::string>{"-dtw", "base.en", "-nfa", "-m"}));
  EXPECT_EQ(dtw->timing_method, TimingMethod::dtw_onsets_next_onset_ends);
  // Each word ends where the next starts; the last at the media's end.
  const auto& words = dtw->words;
  // Compared exactly, without a tolerance, because each end is the next word's start and not a
  // separate measurement. Writing `i + 1 < size` also keeps the loop from running on an empty
  // list, where `size - 1` would wrap around.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) EXPECT_EQ(words[i].end_seconds, words[i + 1].start_seconds);
  // The last word has no following onset, so it takes the media's duration; dividing by 32000
  // turns the PCM size into seconds.
  EXPECT_NEAR(words.back().end_seconds, static_cast<double>(testing::tone_speech_pcm(testing::tone_script()).size()) / 32000, 0.05);
  auto loaded = load_transcript(workspace_.root(), ".marlet/artifacts/aligned.json");
  EXPECT_TRUE(loaded.ok()) << loaded.error().single_line();
}

TEST_F(WhisperTranscriptionTest, RequestChecksRefuseInOrderBeforeAnyWork) {
  const std::string speech = add_speech(ToneSpeech::wav, "talk.wav");
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.root(), "silent.mp4");
  workspace_.write("notes.txt", "hello");
  add_speech(ToneSpeech::wav, "LOUD.WAV");
  workspace_.write(".marlet/artifacts/taken.json", "{}");
  // The one program made in this test. The next three contexts are variations of it, so the check
  // on `runs` at the end covers every row of the table.
  const EngineContext ready = with_standin();
  const EngineContext no_model = testing::with_whisper(ready, ready.tools.whisper_cli, std::nullopt);
  const EngineContext missing_model = testing::with_whisper(ready, ready.tools.whisper_cli, models_ / "absent.bin");
  const EngineContext no_program = testing::with_whisper(ready, scratch_.path("none/whisper-cli"), *ready.whisper_model);
  const std::string language = "language must be a short Whisper language code such as en, or auto";
  const std::string filler = "filler_detection is experimental and requires language=en";
  const std::string model_unset =
      "MARLET_WHISPER_MODEL is not configured; point it to a local whisper.cpp GGML model such as ggml-base.en.bin";
  // The order of checks shows in rows with two faults. `notes.txt` is no valid input, yet with the
  // filler profile and `auto` the filler message wins, so language rules come before the input.
  // The silent video and the taken name are reported although no model is set, so the model comes
  // after both. The contexts are held by reference and must outlive the table.
  const struct {
    const EngineContext& context;
    std::string input;
    std::string output;
    std::string language;
    TranscriptionProfile profile;
    std::string message;
  } cases[] = {
      {ready, speech, "a.json", "", TranscriptionProfile::standard, language},
      {ready, speech, "a.json", "abcdefghijklmnopq", TranscriptionProfile::standard, language},
      {ready, speech, "a.json", "en_US", TranscriptionProfile::standard, language},
      {ready, speech, "a.json", "zh-Hans ", TranscriptionProfile::standard, language},
      {ready, "notes.txt", "a.json", "auto", TranscriptionProfile::filler_detection, filler},
      {ready, "notes.txt", "a.json", "EN", TranscriptionProfile::filler_detection, filler},
      {ready, "notes.txt", "a.json", "en", TranscriptionProfile::standard, "unsupported transcription input: notes.txt"},
      // Passing the language and input checks, these stop at the model.
      {no_model, speech, "a.json", "zh-Hans", TranscriptionProfile::standard, model_unset},
      {no_model, speech, "a.json", "EN", TranscriptionProfile::standard, model_unset},
      {no_model, "LOUD.WAV", "a.json", "auto", TranscriptionProfile::standard, model_unset},
      {no_model, "silent.mp4", "a.json", "en", TranscriptionProfile::standard,
       "input has no audio stream, so it cannot be transcribed"},
      {no_model, speech, "taken.json", "en", TranscriptionProfile::standard,
       "artifact already exists; choose a new output_name: taken.json"},
      {no_model, speech, "a.txt", "en", TranscriptionProfile::standard, "output_name must end with .json"},
      {missing_model, speech, "a.json", "en", TranscriptionProfile::standard,
       "configured Whisper model does not exist or is not a file: " + (models_ / "absent.bin").string()},
  };
  for (const auto& c : cases) {
    TranscriptionRequest r = request(c.input, c.output, c.language);
    r.profile = c.profile;
    auto result = transcribe(c.context, r);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().single_line(), c.message);
  }
  // A model is set and exists here, so the call gets past the checks above and fails on the
  // program path. Only the failure is checked, not its wording.
  auto unstartable = transcribe(no_program, request(speech, "a.json"));
  EXPECT_FALSE(unstartable.ok());
  // Covers all the calls above: even a program that cannot be started is noticed before any audio
  // is extracted.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_extraction), 0u);
  EXPECT_TRUE(runs().empty());
  // Most rows ask for `a.json`, so a refused request that left a file behind would show up here.
  EXPECT_FALSE(std::filesystem::exists(ready.artifacts_dir / "a.json"));
}

TEST_F(WhisperTranscriptionTest, ChildAndModelFailuresEndTheCallWithoutADocument) {
  const std::string input = add_speech(ToneSpeech::wav, "talk.wav");
  EngineContext hardware = with_standin();
  hardware.transcription = AccelerationMode::hardware;
  // Contexts are held by value, since most are made inside the table itself. Each has its own
  // program folder, so the different behaviours do not overwrite one another. The first row also
  // shows how several stderr lines become one: they are joined with ` | `. Hardware mode fails
  // when no GPU is confirmed, whereas the default mode would report the CPU and succeed. The last
  // two rows differ in how far the file name gets: one yields a model name that is not recognized,
  // the other yields none.
  const struct {
    EngineContext context;
    bool alignment;
    std::string message;
  } cases[] = {
      {with_standin({.exit_status = 3, .stderr_lines = "loading model\nwhisper_full: failed to decode"}), false,
       "local Whisper transcription failed: loading model | whisper_full: failed to decode"},
      {with_standin({.output = "none"}), false, "whisper-cli did not create its JSON output: "},
      {with_standin({.output = "invalid"}), false, "whisper-cli returned invalid JSON: "},
      {hardware, false, "hardware transcription required but GPU execution backend was not verified"},
      {with_standin({}, "ggml-large-v3-turbo.bin"), true,
       "caption DTW alignment does not recognize model large-v3-turbo; use a supported unquantized model filename"},
      {with_standin({}, "model.bin"), true, "caption alignment requires a conventionally named ggml Whisper model"},
  };
  // Gives each row a fresh name, `failed0.json` and so on, so that the check for a missing file
  // concerns that row alone.
  int n = 0;
  for (const auto& c : cases) {
    TranscriptionRequest r = request(input, "failed" + std::to_string(n++) + ".json");
    r.word_alignment = c.alignment;
    auto result = transcribe(c.context, r);
    ASSERT_FALSE(result.ok()) << c.message;
    // Compares the beginning only, because some messages go on with details that vary between
    // runs.
    EXPECT_TRUE(result.error().single_line().starts_with(c.message)) << result.error().single_line();
    EXPECT_FALSE(std::filesystem::exists(c.context.artifacts_dir / r.output_name));
  }

  // GPU evidence from whisper-cli's own lines.
  auto metal = transcribe(with_standin({.stderr_lines = "whisper_backend_init_gpu: using Metal backend"}),
                          request(input, "metal.json"));
  ASSERT_TRUE(metal.ok()) << metal.error().single_line();
  // Same mode as the run that reported the CPU in the first test; the backend changes with the
  // line on stderr.
  EXPECT_EQ(metal->acceleration->backend, AccelerationBackend::metal);
}

TEST_F(WhisperTranscriptionTest, ANameTakenDuringTheRunIsNeverReplaced) {
  const std::string input = add_speech(ToneSpeech::wav, "talk.wav");
  const EngineContext standin = with_standin();
  // Another writer creates the output while FFmpeg extracts the speech.
  const auto taken = standin.artifacts_dir / "late.json";
  const auto ffmpeg = testing::write_ffmpeg_standin(scratch_.path("ffmpeg"), {.append_byte_to = taken});
  // Built on top of the whisper context, so that both programs are replaced in the same run.
  const EngineContext context = testing::with_ffmpeg(standin, ffmpeg, AccelerationMode::software,
                                                     AccelerationMode::software, testing::kUnwaitedProbeBound);
  auto result = transcribe(context, request(input, "late.json"));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().single_line().starts_with("could not write transcript: " + taken.string() + ": "))
      << result.error().single_line();
  // The error keeps its kind as well as its text, so a caller can tell a taken name from other
  // write failures.
  EXPECT_EQ(result.error().kind(), ErrorKind::already_exists);
  // The other writer's byte is still there: the failed save neither overwrote the file nor removed
  // it while cleaning up.
  EXPECT_EQ(testing::read_file(taken), "x");
}

TEST_F(WhisperTranscriptionTest, AlignmentFailuresLeaveTheirEvidenceOnce) {
  const std::string input = add_speech(ToneSpeech::wav, "talk.wav");
  TranscriptionRequest aligned = request(input, "talk.json");
  aligned.word_alignment = true;
  const std::string dtw_message =
      "Whisper did not return valid DTW evidence for spoken token \" today\"; this transcription cannot certify cut "
      "boundaries";

  // Whisper itself succeeds in this run; the failure comes from checking the onsets in its JSON
  // afterwards.
  const EngineContext missing = with_standin({.dtw_fault = "missing:2"});
  auto first = transcribe(missing, aligned);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().single_line(),
            "alignment evidence=.marlet/artifacts/talk.json-alignment-failure.json: " + dtw_message);
  // The transcript's own name stays free, while the evidence is saved under a name derived from
  // it.
  EXPECT_FALSE(std::filesystem::exists(missing.artifacts_dir / "talk.json"));
  // The evidence is whisper's JSON, compact with its keys in byte order.
  const std::string evidence = testing::read_file(missing.artifacts_dir / "talk.json-alignment-failure.json");
  auto parsed = parse_json(evidence);
  ASSERT_TRUE(parsed.ok());
  // Dumping the parsed document again must give the same bytes, which holds only if the file has
  // no extra whitespace and its keys are already sorted.
  EXPECT_EQ(evidence, parsed->dump());
  EXPECT_TRUE(parsed->contains("transcription"));

  // `talk.json` is still free, so the request passes its checks and whisper runs again. This time
  // the evidence name is taken: the first evidence is kept, and the message reports both the name
  // conflict and the alignment failure that led to it.
  auto repeated = transcribe(missing, aligned);
  ASSERT_FALSE(repeated.ok());
  EXPECT_EQ(repeated.error().single_line(),
            "could not allocate alignment evidence: artifact already exists; choose a new output_name: "
            "talk.json-alignment-failure.json: " +
                dtw_message);

  // Equal onsets pass the verification and fail when the words are ended.
  aligned.output_name = "onsets.json";
  // The new output name also gives a free evidence name, so the message has the plain form again.
  // The second word's onset equals the one after it, which would leave that word with no length.
  auto equal = transcribe(with_standin({.dtw_fault = "repeat:3"}), aligned);
  ASSERT_FALSE(equal.ok());
  EXPECT_EQ(equal.error().single_line(),
            "alignment evidence=.marlet/artifacts/onsets.json-alignment-failure.json: local alignment has "
            "conflicting word onsets at w000002; no words were dropped");
  // Looking in the other context's folder is fine, because both contexts come from the same
  // engine.
  EXPECT_FALSE(std::filesystem::exists(missing.artifacts_dir / "onsets.json"));
}

}  // namespace
}  // namespace zuvo
