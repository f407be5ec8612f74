// The sound-review tool through the engine's MCP server: its listing and schema,
// "detect" on a clip with breaths, "propose" and "decide" on a real 10 s clip with
// real FFmpeg, the refusals of each step, and the cleanup action's dispatch.
#include <gtest/gtest.h>

#include <fstream>

#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/tone_speech.h"
#include "support/tool_call.h"
#include "video/args/open_args.h"
#include "video/audio_review/presentation_row.h"
#include "video/audio_review/review_audio_events.h"
#include "video/audio_review/review_document.h"
#include "video/performance/performance_stage.h"
#include "video/tools/video_review_audio_events.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

// Runs the sound-review tool on generated clips and checks its answers together with the files it
// leaves in the artifacts. A propose or detect call writes a first review document and one WAV
// sample per event; decide and agent_decide read an earlier document and write a new one that
// names it as parent. The tests therefore chain calls through artifact names, and each call needs
// an output name not yet taken. When host judgments leave an event pending, a presentation file
// for a person is written as well. Refusals are compared word for word, with this retry sentence
// at their end.
constexpr const char* kRetry = ". Correct the input and retry.";

// 10 s of a small picture with a tone in PCM, so the probed duration is the whole 10 s.
std::filesystem::path ten_second_clip() {
  return testing::cached_fixture(
      {"review-ten-seconds.mov",
       {"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=10:d=10", "-f", "lavfi", "-i",
        "sine=frequency=300:sample_rate=16000:duration=10", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
        "yuv420p", "-c:a", "pcm_s16le"}});
}

class ReviewAudioEventsTest : public testing::ServedToolsTest {
 protected:
  // Every test finds media/talk.mov in its workspace. It is a copy because one test appends bytes
  // to it, which must not reach the cached clip.
  ReviewAudioEventsTest() {
    testing::copy_fixture_file(ten_second_clip(), workspace_.path("media"), "talk.mov");
  }

  // The arguments are pasted into JSON text, so candidates must itself be valid JSON and the name
  // must hold no quotes or backslashes. Pasting lets a test pass candidates either as objects or
  // as plain lists such as [2, 3, "a"].
  static Json propose(const std::string& output_name, const std::string& candidates) {
    return Json::parse(R"({"output_name": ")" + output_name +
                       R"(", "request": {"action": "propose", "input_path": "media/talk.mov", "candidates": )" +
                       candidates + "}}");
  }
  // Choices are pasted as raw JSON, while the response is placed between quotes and so has to be
  // free of characters that need escaping.
  static Json decide(const std::string& output_name, const std::string& review_path, const std::string& choices,
                     const std::string& response = "remove the second") {
    return Json::parse(R"({"output_name": ")" + output_name + R"(", "request": {"action": "decide", "review_path": ")" +
                       review_path + R"(", "choices": )" + choices + R"(, "user_response": ")" + response + "\"}}");
  }

  // The result object of a call that succeeded.
  Json succeeded(const Json& arguments) {
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    // If the call was refused, the parse below throws on the plain text and ends the test there.
    const Json result = call("video_review_audio_events", arguments);
    EXPECT_EQ(result["isError"], false) << result["content"][0]["text"];
    return Json::parse(result["content"][0]["text"].get<std::string>());
  }
  // Returns the text as it came, since a refusal is a sentence and not a JSON object.
  std::string failed(const Json& arguments) {
    const Json result = call("video_review_audio_events", arguments);
    EXPECT_EQ(result["isError"], true) << arguments;
    return result["content"][0]["text"].get<std::string>();
  }

  // Answers give the same file as a path relative to the workspace, beginning with
  // .marlet/artifacts.
  std::filesystem::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
};

Json detect_request(const std::string& output_name, const std::string& input_path) {
  return {{"output_name", output_name}, {"request", {{"action", "detect"}, {"input_path", input_path}}}};
}

// Events are numbered in the order given, so these become inhale-1 and inhale-2 in the review.
const char* kTwoCandidates = R"([{"start_seconds": 1, "end_seconds": 1.4, "evidence": "hiss before the phrase"},
                                 {"start_seconds": 5, "end_seconds": 5.3, "evidence": "sharp intake"}])";

// The bits per sample of a WAV file's "fmt " chunk.
int wav_bits(const std::filesystem::path& file) {
  const std::string bytes = testing::read_file(file);
  // The chunk is searched for instead of assumed at a fixed place, since other chunks may come
  // before it.
  const auto at = bytes.find("fmt ");
  // The two bytes read below are at offsets 22 and 23, so 24 bytes are needed from the chunk's
  // name on. A result of 0 fails the comparisons with 24.
  if (at == std::string::npos || bytes.size() < at + 24) return 0;
  // The offset counts the name and size (8 bytes), format and channels (4), sample rate and byte
  // rate (8) and block align (2), which makes 22. The value is little-endian, so 24 is stored as
  // 24 and then 0. The casts keep a byte above 127 from turning negative.
  return static_cast<unsigned char>(bytes[at + 22]) | (static_cast<unsigned char>(bytes[at + 23]) << 8);
}

TEST_F(ReviewAudioEventsTest, ListedWithItsSchema) {
  const Json tool = listed("video_review_audio_events");
  EXPECT_TRUE(tool["description"].get<std::string>().starts_with("Cleanup: request.action=cleanup with baseline"));
  EXPECT_TRUE(tool["description"].get<std::string>().ends_with("No recall guarantee or complete gigaprompt final "
                                                               "from detection alone."));
  EXPECT_EQ(tool["annotations"], writing_hints());
  const Json& schema = tool["inputSchema"];
  EXPECT_EQ(schema["required"], Json::parse(R"(["request", "output_name"])"));
  EXPECT_EQ(schema["properties"]["request"], Json::parse(R"({"$ref": "#/$defs/ReviewAction"})"));
  EXPECT_EQ(schema["properties"]["output_name"],
            Json::parse(R"({"type": "string",
                            "description": "Unique JSON filename under artifacts; revisions never overwrite history."})"));
  EXPECT_FALSE(schema.contains("additionalProperties"));
  EXPECT_FALSE(schema.contains("description"));
  Json names = Json::array();
  for (const auto& [name, definition] : schema["$defs"].items()) names.push_back(name);
  // The whole list is compared, so a new type reached from the arguments appears here as a
  // difference.
  EXPECT_EQ(names, Json::parse(R"(["AgentChoice", "Candidate", "Choice", "CleanupPolicy", "CleanupSpeechArgs",
      "ClipRange", "Decision", "RenderQuality", "ReviewAction", "Sensitivity", "SoundClass", "SoundLanguage",
      "SoundPolicy", "VideoRotation"])"));
  // One entry for each action a client can name. The internal empty review, used further down, is
  // not among them.
  EXPECT_EQ(schema["$defs"]["ReviewAction"]["oneOf"].size(), 7u);
  EXPECT_EQ(schema["$defs"]["CleanupSpeechArgs"]["properties"]["crossfade_frames"]["maximum"], 255);
}

TEST_F(ReviewAudioEventsTest, ProposeThenDecideWritesRevisions) {
  const Json proposed = succeeded(propose("take1.json", kTwoCandidates));
  EXPECT_EQ(proposed["review_path"], ".marlet/artifacts/take1.json");
  EXPECT_TRUE(proposed["warning"].get<std::string>().starts_with("Suspected inhales are uncertain"));
  const Json& review = proposed["review"];
  // The ranges below are compared with the duration the tool reported and not with a plain 10,
  // because equality on doubles needs the exact probed value.
  const double duration = review["duration_seconds"];
  EXPECT_NEAR(duration, 10, 0.05);
  // Both events are still pending, and a pending event removes nothing, so a single range covers
  // the source.
  EXPECT_EQ(proposed["keep_ranges"], (Json::array({{{"start_seconds", 0.0}, {"end_seconds", duration}}})));
  EXPECT_EQ(review["input_path"], "media/talk.mov");
  EXPECT_TRUE(review["detection"].is_null());
  EXPECT_TRUE(review["parent_review"].is_null());
  ASSERT_EQ(review["events"].size(), 2u);
  EXPECT_EQ(review["events"][0]["id"], "inhale-1");
  EXPECT_EQ(review["events"][0]["decision"], "pending");
  // A sample's name joins the output name without its extension, the event's id and .wav.
  EXPECT_EQ(review["events"][0]["sample_path"], ".marlet/artifacts/take1-inhale-1.wav");
  EXPECT_EQ(review["events"][0]["sample_source_start_seconds"], 0);
  // A 3 s sample is centred on its candidate. For 5 to 5.3 the middle is 5.15, and 1.5 s earlier
  // is 3.65. For 1 to 1.4 the same sum gives -0.3, which is held at 0, the start of the source.
  EXPECT_NEAR(review["events"][1]["sample_source_start_seconds"].get<double>(), 3.65, 1e-9);
  EXPECT_EQ(review["events"][1]["candidate"]["evidence"], "sharp intake");
  // Lossless 24-bit samples of 3 s each, and the document in its pretty form.
  EXPECT_EQ(wav_bits(artifact("take1-inhale-1.wav")), 24);
  EXPECT_EQ(wav_bits(artifact("take1-inhale-2.wav")), 24);
  // The text is kept so that it can be compared again after the later revisions are made.
  const std::string written = testing::read_file(artifact("take1.json"));
  EXPECT_TRUE(written.starts_with("{\n  \"schema_version\": 1,\n  \"input_path\": \"media/talk.mov\",")) << written;
  const auto document = read_review_document(written);
  ASSERT_TRUE(document.ok()) << document.error().message();
  // Reading the file back gives the same review as the answer, so a caller may work from either.
  EXPECT_EQ(review_json_value(document.value()), review);

  // Only inhale-2 is named. The other event keeps its pending decision, and the cut leaves out 5.0
  // to 5.3 alone.
  const Json decided = succeeded(decide("take2.json", ".marlet/artifacts/take1.json",
                                        R"([{"id": "inhale-2", "decision": "remove"}])"));
  EXPECT_EQ(decided["keep_ranges"], (Json::array({{{"start_seconds", 0.0}, {"end_seconds", 5.0}},
                                                  {{"start_seconds", 5.3}, {"end_seconds", duration}}})));
  EXPECT_EQ(decided["review"]["parent_review"], ".marlet/artifacts/take1.json");
  EXPECT_EQ(decided["review"]["user_response"], "remove the second");
  EXPECT_EQ(decided["review"]["events"][0]["decision"], "pending");
  EXPECT_EQ(decided["review"]["events"][1]["decision"], "remove");
  // The parent is unchanged, and an empty choice list is a revision with the same decisions.
  EXPECT_EQ(testing::read_file(artifact("take1.json")), written);
  // This revision starts from take2, so its parent is take2 and not the first review, and the
  // removal made there is carried over.
  const Json same = succeeded(decide("take3.json", ".marlet/artifacts/take2.json", "[]", "nothing more"));
  EXPECT_EQ(same["review"]["events"], decided["review"]["events"]);
  EXPECT_EQ(same["review"]["parent_review"], ".marlet/artifacts/take2.json");
}

TEST_F(ReviewAudioEventsTest, DetectNominatesTheBreathsAsPendingEvents) {
  testing::copy_fixture_file(testing::breath_speech_fixture(), workspace_.path("media"), "breaths.mov");
  const Json detected = succeeded(detect_request("breaths.json", "media/breaths.mov"));
  const Json& review = detected["review"];
  const auto breaths = testing::scripted_spans(testing::breath_script(), testing::ToneItem::Kind::breath);
  // The count must match before the loop, which uses one index for both lists.
  ASSERT_EQ(review["events"].size(), breaths.size()) << review["events"];
  for (std::size_t i = 0; i < breaths.size(); ++i) {
    const Json& event = review["events"][i];
    const std::string id = "inhale-" + std::to_string(i + 1);
    EXPECT_EQ(event["id"], id);
    EXPECT_EQ(event["decision"], "pending");
    // Within one 20 ms frame of the breath.
    EXPECT_NEAR(event["candidate"]["start_seconds"].get<double>(), breaths[i].first, 0.021) << id;
    EXPECT_NEAR(event["candidate"]["end_seconds"].get<double>(), breaths[i].second, 0.021) << id;
    EXPECT_TRUE(event["candidate"]["evidence"].get<std::string>().starts_with("Suspected noise-like breath: ")) << id;
    EXPECT_EQ(event["sample_path"], ".marlet/artifacts/breaths-" + id + ".wav");
    EXPECT_EQ(wav_bits(artifact("breaths-" + id + ".wav")), 24) << id;
  }
  const Json& detection = review["detection"];
  EXPECT_EQ(detection["algorithm"], "acoustic-inhale-candidates-v1");
  EXPECT_EQ(detection["sensitivity"], "conservative");
  // The detection records the hash of the source it analysed, and it has to agree with that of the
  // review around it.
  EXPECT_EQ(detection["source_sha256"], review["source_sha256"]);
  EXPECT_EQ(detection["frames_analyzed"], 250);  // 5 s of 20 ms frames
  // The words' level (sines of amplitude 0.3) and 12 dB below it.
  EXPECT_NEAR(detection["reference_dbfs"].get<double>(), -13.5, 0.2);
  EXPECT_NEAR(detection["threshold_dbfs"].get<double>(), -25.5, 0.2);
  EXPECT_TRUE(detection["warning"].get<std::string>().starts_with("Experimental acoustic candidates, not a trained"));
  // Pending events keep the whole source.
  const double duration = review["duration_seconds"];
  EXPECT_EQ(detected["keep_ranges"], (Json::array({{{"start_seconds", 0.0}, {"end_seconds", duration}}})));
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::inhale_analysis), 1u);
  // The speech extraction and one cut per sample.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_extraction), 3u);

  // The same name again is refused before any work.
  EXPECT_EQ(failed(detect_request("breaths.json", "media/breaths.mov")),
            std::string("artifact already exists; choose a new output_name: breaths.json") + kRetry);
  // The count is still 1, so the second call stopped before it analysed anything.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::inhale_analysis), 1u);
}

TEST_F(ReviewAudioEventsTest, DetectWithoutBreathsKeepsTheWholeSource) {
  // A steady tone: voiced throughout, so no frame is a candidate.
  const Json detected = succeeded(detect_request("tone.json", "media/talk.mov"));
  const Json& review = detected["review"];
  EXPECT_EQ(review["events"], Json::array());
  // 10 s divided into 20 ms frames makes 500.
  EXPECT_EQ(review["detection"]["frames_analyzed"], 500);
  const double duration = review["duration_seconds"];
  EXPECT_EQ(detected["keep_ranges"], (Json::array({{{"start_seconds", 0.0}, {"end_seconds", duration}}})));
  EXPECT_TRUE(std::filesystem::exists(artifact("tone.json")));
  // Just the speech extraction ran: without events there are no samples to cut.
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_extraction), 1u);
}

TEST_F(ReviewAudioEventsTest, RefusalsOfEachStep) {
  // The base review has to exist first. The decide cases below build on it, and one propose case
  // needs its name to be taken.
  succeeded(propose("base.json", kTwoCandidates));
  testing::copy_media_fixture(testing::Media::silent_video, workspace_.path("media"), "mute.mp4");
  // The content is that of a valid review, so the refusal of this file depends on where it lies
  // and not on what it says.
  workspace_.write("notes/outside.json", testing::read_file(artifact("base.json")));
  const std::string not_json = "output_name must end with .json";
  // Several bad names come with inputs that do not exist, such as missing.mp4, so getting the
  // name's message shows that the name is checked before the input. Among the candidates, 2 to 3
  // and 2.5 to 4 overlap, and 2 to 11 runs past the 10 s clip. A response of three spaces counts
  // as no response, and an id may be decided just once in a call.
  const struct {
    Json arguments;
    std::string message;
  } cases[] = {
      // The output name is checked first, for every action.
      {propose("r.txt", kTwoCandidates), not_json},
      {propose("r.json", "[]"), "supply at least one candidate or use detect"},
      {decide("r", ".marlet/artifacts/base.json", "[]"), not_json},
      {Json::parse(R"({"output_name": "r.wav", "request": {"action": "detect", "input_path": "missing.mp4"}})"),
       not_json},
      {Json::parse(R"({"output_name": "r.JSON5", "request": {"action": "open_analysis", "report_path": "x"}})"),
       not_json},
      {Json::parse(R"({"output_name": "r", "request": {"action": "analyze", "input_path": "x",
                       "policy": {"user_request": "u", "language": "en", "review_sounds": []}}})"),
       not_json},
      {Json::parse(R"({"output_name": "r.mov", "request": {"action": "agent_decide", "review_path": "x", "model": "m",
                       "user_request": "u", "choices": []}})"),
       not_json},
      {Json::parse(R"({"output_name": "r.mov", "request": {"action": "cleanup", "baseline": ["a", "b.mov", "p",
                       [true, false, false, false], null, null, null, null, null, null, null, null],
                       "policy": {"user_request": "u", "language": "en", "review_sounds": ["breath"]}}})"),
       not_json},
      {propose("base.json", kTwoCandidates), "artifact already exists; choose a new output_name: base.json"},
      {Json::parse(R"({"output_name": "m.json", "request": {"action": "propose", "input_path": "media/mute.mp4",
                       "candidates": [[0.5, 0.8, "hiss"]]}})"),
       "source requires audio"},
      {propose("r.json", R"([[2, 3, "a"], [2.5, 4, "b"]])"),
       "candidates require ordered non-overlapping source ranges and audio evidence"},
      {propose("r.json", R"([[2, 11, "beyond the end"]])"),
       "candidates require ordered non-overlapping source ranges and audio evidence"},
      {decide("r.json", "notes/outside.json", "[]"), "review must be an artifact in this workspace"},
      {decide("r.json", "../base.json", "[]"), "path traversal is not allowed"},
      {decide("r.json", ".marlet/artifacts/base.json", R"([{"id": "inhale-9", "decision": "keep"}])"),
       "unknown or duplicate inhale ID: inhale-9"},
      {decide("r.json", ".marlet/artifacts/base.json", "[]", "   "),
       "valid review version and explicit user response required"},
      {decide("r.json", ".marlet/artifacts/base.json",
              R"([{"id": "inhale-1", "decision": "keep"}, {"id": "inhale-1", "decision": "remove"}])"),
       "unknown or duplicate inhale ID: inhale-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(failed(c.arguments), c.message + kRetry) << c.arguments;
  // Nothing was written under the refused names.
  EXPECT_FALSE(std::filesystem::exists(artifact("r.json")));
  EXPECT_FALSE(std::filesystem::exists(artifact("m.json")));

  // A source changed since the review refuses its decisions.
  std::ofstream(workspace_.path("media/talk.mov"), std::ios::app) << "changed";
  EXPECT_EQ(failed(decide("r.json", ".marlet/artifacts/base.json", "[]")),
            std::string("source changed; obtain a fresh review before applying decisions") + kRetry);
}

TEST_F(ReviewAudioEventsTest, CleanupIsDispatchedToTheWorkflow) {
  const Json arguments = {{"output_name", "later.json"}, {"request", Json::parse(R"({"action": "cleanup",
      "baseline": {"input_path": "media/talk.mov", "output_name": "c.MOV", "edit_prompt": "tidy",
      "policy": [true, false, false, false]},
      "policy": {"user_request": "u", "language": "en", "review_sounds": ["breath"]}})")}};
  // The message is about the baseline's own output name, c.MOV, while the review's name later.json
  // has already been accepted. That shows the call reached the cleanup step.
  EXPECT_EQ(failed(arguments), std::string("baseline output must be a lossless working MOV") + kRetry);
  EXPECT_FALSE(std::filesystem::exists(artifact("later.json")));
  // A reader failure is an argument error, not a tool failure.
  const Json bad = call("video_review_audio_events", Json::parse(R"({"output_name": "x.json",
      "request": {"action": "Detect", "input_path": "a.mp4"}})"));
  EXPECT_EQ(bad["content"][0]["text"],
            "failed to deserialize parameters: unknown variant `Detect`, expected one of `cleanup`, `analyze`, "
            "`open_analysis`, `agent_decide`, `detect`, `propose`, `decide`");
}

TEST_F(ReviewAudioEventsTest, TheInternalEmptyReviewCoversTheWholeSource) {
  // A client cannot ask for this action by name, so the test fills in the arguments itself and
  // runs the operation without the tool layer.
  ReviewArgs args{ReviewAction{EmptyReviewRequest{"media/talk.mov"}}, "empty.json"};
  const auto made = engine_.run(review_audio_events(engine_.context(), std::move(args)));
  ASSERT_TRUE(made.ok()) << made.error().message();
  const double duration = (*made)["review"]["duration_seconds"];
  // With no events there is nothing to remove, and one range spans the clip.
  EXPECT_EQ((*made)["keep_ranges"], (Json::array({{{"start_seconds", 0.0}, {"end_seconds", duration}}})));
  EXPECT_EQ((*made)["review"]["events"], Json::array());
  EXPECT_TRUE((*made)["review"]["detection"].is_null());
  EXPECT_TRUE(std::filesystem::exists(artifact("empty.json")));
}

TEST_F(ReviewAudioEventsTest, ATakenSampleNameStopsAtThatCandidate) {
  // Takes the name of the second sample before the call, so that the first can be written and the
  // second cannot.
  workspace_.write(".marlet/artifacts/t-inhale-2.wav", "someone else's");
  EXPECT_EQ(failed(propose("t.json", kTwoCandidates)),
            std::string("artifact already exists; choose a new output_name: t-inhale-2.wav") + kRetry);
  // Samples are written in order and the review comes after them. The first sample therefore
  // stays, the foreign file is untouched, and no review exists that would name a sample it does
  // not own.
  EXPECT_EQ(wav_bits(artifact("t-inhale-1.wav")), 24);
  EXPECT_EQ(testing::read_file(artifact("t-inhale-2.wav")), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(artifact("t.json")));
}

TEST_F(ReviewAudioEventsTest, SampleCutsThatFailOrChangeTheSource) {
  testing::copy_fixture_file(testing::breath_speech_fixture(), workspace_.path("media"), "breaths.mov");
  const auto tool = video_review_audio_events_tool();
  // Only the second sample's cut misbehaves: the speech extraction and the first cut work.
  const auto with_standin = [&](const char* folder, testing::FfmpegStandin behaviour) {
    behaviour.run_selector = "-inhale-2.wav";
    const auto ffmpeg = testing::write_ffmpeg_standin(workspace_.path(folder), behaviour);
    return testing::with_ffmpeg(engine_.context(), ffmpeg, AccelerationMode::software, AccelerationMode::software,
                                testing::kUnwaitedProbeBound);
  };
  std::filesystem::create_directories(workspace_.path("standin-a"));
  std::filesystem::create_directories(workspace_.path("standin-f"));

  // The second cut appends to the source: the samples no longer match the hashed source.
  const auto changed = testing::call_tool_in(
      engine_, with_standin("standin-a", {.append_byte_to = workspace_.path("media/breaths.mov")}), tool,
      Json::parse(R"({"output_name": "a.json", "request": {"action": "detect", "input_path": "media/breaths.mov"}})"));
  EXPECT_TRUE(changed.is_error);
  EXPECT_EQ(changed.text, std::string("source changed during review extraction") + kRetry);
  // The source is compared again after the cuts, and the review is written only if it still
  // matches. The samples already cut stay behind, as the check on the second one shows.
  EXPECT_FALSE(std::filesystem::exists(artifact("a.json")));
  // The speech extraction and both cuts ran.
  EXPECT_EQ(testing::standin_calls(workspace_.path("standin-a"), "run"), 3u);
  EXPECT_TRUE(std::filesystem::exists(artifact("a-inhale-2.wav")));

  // A failed cut names FFmpeg's last lines and leaves no partial sample.
  const auto broken = testing::call_tool_in(engine_, with_standin("standin-f", {.run = testing::StandinProbe::fails}),
                                            tool, propose("f.json", kTwoCandidates));
  EXPECT_TRUE(broken.is_error);
  EXPECT_EQ(broken.text, std::string("inhale context extraction failed: stand-in: the render broke off") + kRetry);
  // The failure stops at its own sample: the one finished before it is kept.
  EXPECT_TRUE(std::filesystem::exists(artifact("f-inhale-1.wav")));
  EXPECT_FALSE(std::filesystem::exists(artifact("f-inhale-2.wav")));
  // The whole folder is searched because the rest of a partial file's name is not known here. The
  // search also covers what the first half of the test left.
  for (const auto& entry : std::filesystem::directory_iterator(engine_.context().artifacts_dir)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".partial-")) << entry.path();
  }
}

}  // namespace
}  // namespace zuvo

namespace zuvo {
namespace {

// The third candidate gives the host judgments one event to remove, one to vary and one to keep.
const char* kThreeCandidates = R"([{"start_seconds": 1, "end_seconds": 1.4, "evidence": "hiss before the phrase"},
                                   {"start_seconds": 5, "end_seconds": 5.3, "evidence": "sharp intake"},
                                   {"start_seconds": 8, "end_seconds": 8.2, "evidence": "click"}])";

// Choices are pasted as raw JSON and the other values between quotes, as in the fixture's helpers.
// The model can be set so that a test may pass a blank one.
Json agent_decide_call(const std::string& output_name, const std::string& review_path, const std::string& choices,
                       const std::string& model = "host-model") {
  return Json::parse(R"({"output_name": ")" + output_name + R"(", "request": {"action": "agent_decide",
      "review_path": ")" + review_path + R"(", "model": ")" + model + R"(", "user_request": "remove the breaths",
      "choices": )" + choices + "}}");
}

// Three judgments on the three candidates; `second` is the middle one's decision and range.
std::string three_choices(const std::string& second, const std::string& evidence = R"(["media/talk.mov"])") {
  // The text in second must supply both the decision and the range, as in "decision": "keep",
  // "range": null. The evidence argument changes the first choice alone. That choice also narrows
  // its event, from 1 to 1.4 down to 1.0 to 1.3.
  return R"([{"id": "inhale-1", "decision": "remove", "range": [1.0, 1.3], "rationale": "a clear breath",
              "evidence_paths": )" + evidence + R"(},
             {"id": "inhale-2", )" + second + R"(, "rationale": "breath or a soft word?",
              "evidence_paths": ["media/talk.mov"]},
             {"id": "inhale-3", "decision": "keep", "range": null, "rationale": "part of a word",
              "evidence_paths": ["media/talk.mov"]}])";
}

TEST_F(ReviewAudioEventsTest, HostJudgmentsResolveOrHandOnlyThePendingToAPerson) {
  succeeded(propose("h.json", kThreeCandidates));

  const Json resolved = succeeded(agent_decide_call("all.json", ".marlet/artifacts/h.json",
                                                    three_choices(R"("decision": "keep", "range": null)")));
  // With remove, keep and keep nothing is left pending, so the answer goes straight to the final
  // cut and no presentation is written.
  EXPECT_EQ(resolved["status"], "agent_resolved");
  EXPECT_EQ(resolved["unresolved_count"], 0);
  // These fit video_render_cut, which also requires an output_name that the caller has to add.
  EXPECT_EQ(resolved["final_cut_arguments"],
            (Json{{"input_path", "media/talk.mov"}, {"review_path", ".marlet/artifacts/all.json"}}));
  EXPECT_FALSE(resolved.contains("open_arguments"));
  EXPECT_FALSE(std::filesystem::exists(artifact("all-presentation.json")));
  const auto revision = read_review_document(testing::read_file(artifact("all.json")));
  ASSERT_TRUE(revision.ok()) << revision.error().message();
  EXPECT_EQ(revision->parent_review, ".marlet/artifacts/h.json");
  ASSERT_TRUE(revision->agent_assessment.has_value());
  EXPECT_EQ(revision->agent_assessment->model, "host-model");
  EXPECT_EQ(revision->events[0].decision, Decision::remove);
  // The host's judgments are stored as an agent assessment, apart from the field for a person's
  // answer, so the two can be told apart later.
  EXPECT_FALSE(revision->user_response.has_value());

  // The doubled extension is deliberate input: both endings are dropped to form the presentation's
  // name, which becomes some-presentation.json.
  const Json pending = succeeded(agent_decide_call("some.json.json", ".marlet/artifacts/h.json",
                                                   three_choices(R"("decision": "pending", "range": null)")));
  EXPECT_EQ(pending["status"], "needs_human_review");
  EXPECT_EQ(pending["unresolved_count"], 1);
  EXPECT_FALSE(pending.contains("final_cut_arguments"));
  const Json& open_arguments = pending["open_arguments"];
  EXPECT_EQ(open_arguments["review_path"], ".marlet/artifacts/some.json.json");
  EXPECT_EQ(open_arguments["presentation_path"], ".marlet/artifacts/some-presentation.json");
  // The person is asked about the unresolved event alone, while the triage below still accounts
  // for all three.
  EXPECT_EQ(open_arguments["trigger"]["event_ids"], Json::array({"inhale-2"}));
  ASSERT_EQ(open_arguments["triage"].size(), 3u);
  EXPECT_EQ(open_arguments["triage"][0]["disposition"], "resolved");
  EXPECT_EQ(open_arguments["triage"][1]["disposition"], "needs_human_review");
  EXPECT_EQ(open_arguments["triage"][2]["disposition"], "resolved");
  // The arguments must be readable by the tool that opens the review, since a caller passes them
  // on unchanged.
  EXPECT_TRUE(parse_open_args(open_arguments).ok());
  const Json presentation = Json::parse(testing::read_file(artifact("some-presentation.json")));
  // One row for one pending event. Its note is the host's rationale, so the person sees why the
  // question is asked, and its duration is the 3 s of the sample.
  ASSERT_EQ(presentation["rows"].size(), 1u);
  const Json& row = presentation["rows"][0];
  EXPECT_EQ(row["id"], "inhale-2");
  EXPECT_EQ(row["event_id"], "inhale-2");
  EXPECT_EQ(row["label"], "inhale-2");
  EXPECT_EQ(row["note"], "breath or a soft word?");
  EXPECT_TRUE(row["locator_seconds"].is_null());
  EXPECT_EQ(row["duration_seconds"], 3.0);
  EXPECT_TRUE(read_record<Row>(row).ok());

  // "some.json" comes to the same presentation name, now taken; its revision stays.
  EXPECT_EQ(failed(agent_decide_call("some.json", ".marlet/artifacts/h.json",
                                     three_choices(R"("decision": "pending", "range": null)"))),
            std::string("artifact already exists; choose a new output_name: some-presentation.json") + kRetry);
  // The revision is written before its presentation, so a name clash on the second file does not
  // take back the first.
  EXPECT_TRUE(std::filesystem::exists(artifact("some.json")));
}

TEST_F(ReviewAudioEventsTest, HostJudgmentsAreRefusedBeforeAnythingIsWritten) {
  succeeded(propose("h.json", kThreeCandidates));
  workspace_.write("notes/listened.txt", "notes");
  const std::string keep = R"("decision": "keep", "range": null)";
  // Each case has its own output name, so the loop after them can tell which refusal left a file.
  // The evidence fails in three ways: an empty list, a path that leaves the workspace, and
  // "notes", which is a folder and not a file.
  const struct {
    Json arguments;
    std::string message;
  } cases[] = {
      {agent_decide_call("r1.json", ".marlet/artifacts/h.json", three_choices(keep), " "),
       "record the host model and current user cleanup request"},
      {agent_decide_call("r2.json", ".marlet/artifacts/h.json", three_choices(keep, "[]")),
       "context evidence required"},
      {agent_decide_call("r3.json", ".marlet/artifacts/h.json", three_choices(keep, R"(["../outside.txt"])")),
       "path traversal is not allowed"},
      {agent_decide_call("r4.json", ".marlet/artifacts/h.json", three_choices(keep, R"(["notes"])")),
       "invalid evidence file"},
      {agent_decide_call("r5.json", "media/talk.mov", three_choices(keep)), "review must be a workspace artifact"},
  };
  for (const auto& c : cases) EXPECT_EQ(failed(c.arguments), c.message + kRetry) << c.arguments;
  // Any workspace file is evidence, not only artifacts.
  succeeded(agent_decide_call("r6.json", ".marlet/artifacts/h.json", three_choices(keep, R"(["notes/listened.txt"])")));

  // A person's answer is never overwritten by the host.
  succeeded(decide("person.json", ".marlet/artifacts/h.json", R"([{"id": "inhale-1", "decision": "keep"}])"));
  // The person decided inhale-1, and the host's choices include that same event, so the whole call
  // is refused.
  EXPECT_EQ(failed(agent_decide_call("r7.json", ".marlet/artifacts/person.json", three_choices(keep))),
            std::string("host decisions cannot overwrite human selections; start a fresh analysis") + kRetry);
  // The name r6.json is left out on purpose, because that call succeeded and wrote its review.
  for (const char* name : {"r1.json", "r2.json", "r3.json", "r4.json", "r5.json", "r7.json"}) {
    EXPECT_FALSE(std::filesystem::exists(artifact(name))) << name;
  }
}

TEST_F(ReviewAudioEventsTest, ABaselineReviewCutsTheOriginalRecording) {
  succeeded(propose("b.json", kThreeCandidates));
  testing::copy_fixture_file(ten_second_clip(), workspace_.path("media"), "original.mov");
  auto review = read_review_document(testing::read_file(artifact("b.json")));
  ASSERT_TRUE(review.ok()) << review.error().message();
  // The review itself still names media/talk.mov. The baseline adds the recording it came from,
  // with that file's hash, the kept range of 0 to 10 s and the path of a report.
  review->baseline_source = BaselineSource{"media/original.mov",
                                           sha256_file(workspace_.path("media/original.mov")).value(),
                                           {ClipRange{0, 10}}, ".marlet/artifacts/b-report.json"};
  // The changed review gets a new name, and b.json stays as it was.
  ASSERT_TRUE(write_review_document(artifact("baseline.json"), *review).ok());
  const Json resolved = succeeded(agent_decide_call("from-baseline.json", ".marlet/artifacts/baseline.json",
                                                    three_choices(R"("decision": "keep", "range": null)")));
  // The final cut is sent to the original recording and not to the clip that was reviewed, while
  // the review path is that of the new revision.
  EXPECT_EQ(resolved["final_cut_arguments"]["input_path"], "media/original.mov");
  EXPECT_EQ(resolved["final_cut_arguments"]["review_path"], ".marlet/artifacts/from-baseline.json");
}

}  // namespace
}  // namespace zuvo
