// The clean-preview worker over fake cut and playback operations: the session files of a
// successful attempt, one table of failing render and playback outcomes, the sessions it
// must leave alone, busy locks, and the failures that continue_review records itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "video/engine/engine_context.h"
#include "video/engine/tool_result.h"
#include "video/review_handoff/clean_preview_worker.h"
#include "video/review_handoff/review_progress.h"
#include "video/review_handoff/review_session_fixture.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/session_readings.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// The answer is taken by value so that the coroutine frame owns it. The fakes pass temporaries
// that die when their lambda returns, so a reference could dangle if the task ran later.
Task<Result<Json>> answer_preview_fake(Result<Json> answer) { co_return answer; }

// What the fakes were asked, and what they answer.
struct PreviewFakes {
  // The cut's tool result, or the call's failure; none: a passing render of the master.
  std::optional<Result<Json>> cut_answer;
  // The playback result, or its failure; none: a copy written under the asked name.
  std::optional<Result<Json>> playback_answer;
  // An entry is added before the answer is chosen, so a render that fails still counts as asked
  // for.
  std::vector<RenderCutArgs> cuts;
  // The input path comes first and the output name second, as the worker passed them.
  std::vector<std::pair<std::string, std::string>> playbacks;
};

// A render result as the cut operation gives it, in the tool-result form.
Json cut_tool_result(const EngineContext& context, const Json& object) {
  // This wraps the object as a tool result, so the worker has to unpack it before it can read
  // output_path or speech_validation. context.performance is dereferenced and must be set.
  return tool_result(*context.performance, OperationOutcome(OrderedJson(object)));
}

// Both lambdas hold a share of the same fakes. A test can therefore change the answers between
// runs and read the recorded calls afterwards, although work() builds new operations for each run.
CleanPreviewOperations fake_preview_operations(std::shared_ptr<PreviewFakes> fakes) {
  CleanPreviewOperations operations;
  operations.render_cut = [fakes](const EngineContext& context, RenderCutArgs args) {
    fakes->cuts.push_back(args);
    // The answer is copied, not consumed, so it stays in force for later runs until a test
    // replaces it.
    if (fakes->cut_answer) return answer_preview_fake(*fakes->cut_answer);
    return answer_preview_fake(cut_tool_result(
        context, {{"output_path", ".marlet/artifacts/" + args.output_name},
                  {"speech_validation", std::string(kHumanSelectionsPassed)}}));
  };
  operations.prepare_playback = [fakes](const EngineContext& context, std::string input_path,
                                        std::string output_name) {
    fakes->playbacks.emplace_back(input_path, output_name);
    if (fakes->playback_answer) return answer_preview_fake(*fakes->playback_answer);
    // A default playback leaves a real file under the asked name. The cut fake just names its
    // master and writes nothing.
    testing::write_file(context.artifacts_dir / output_name, "not really a video");
    return answer_preview_fake(Json{{"output_path", ".marlet/artifacts/" + output_name}});
  };
  return operations;
}

class CleanPreviewWorkerTest : public testing::ReviewSessionTest {
 protected:
  // The base fixture is built first, so review_path_ is ready here. The tests then open their
  // sessions against this saved revision.
  CleanPreviewWorkerTest() { revision_ = save_revision("audio-review-selections-Wk12Ab.json", review_path_); }

  // With recording on, the run goes through continue_review, which also writes down failures that
  // come before an attempt. With it off, the worker runs alone and such a failure is just
  // returned.
  Status work(const std::string& session, bool recording = true) {
    auto operations = fake_preview_operations(fakes_);
    if (recording) return engine_.run(continue_review(engine_.context(), session, operations));
    return engine_.run(run_clean_preview_worker(engine_.context(), session, operations));
  }

  // Attempt folders come back as full paths in name order, which says nothing about which was made
  // first.
  std::vector<fs::path> attempts(const std::string& session) const {
    std::vector<fs::path> found;
    for (const auto& name : testing::file_names(folder(session))) {
      if (name.starts_with(std::string(kAttemptFolderPrefix))) found.push_back(folder(session) / name);
    }
    return found;
  }

  // The session's files, the lock files left out: a worker may create those.
  std::set<std::string> records(const std::string& session) const {
    std::set<std::string> names;
    for (const auto& name : testing::file_names(folder(session))) {
      if (!name.ends_with(".lock")) names.insert(name);
    }
    return names;
  }

  Json read_json(const fs::path& path) const { return Json::parse(testing::read_file(path)); }

  // GoogleTest builds a new fixture for each test, so the recorded calls start empty there. They
  // add up across several runs inside one test.
  std::shared_ptr<PreviewFakes> fakes_ = std::make_shared<PreviewFakes>();
  std::string revision_;
};

TEST_F(CleanPreviewWorkerTest, RendersValidatesAndPublishesTheCleanPreview) {
  const std::string session = open_session(true, revision_);
  // An earlier run stopped after "validating": its stages repeat and its attempt stays.
  for (const auto stage : {ProgressStage::received, ProgressStage::validating}) {
    // These reports use the same session text and revision as the worker will, so its own repeats
    // of the two stages match what is recorded and are accepted. A different spelling would be
    // refused.
    const auto reported = engine_.run(
        acknowledge_audio_review(engine_.context(), ProgressArgs{session, revision_, stage, std::nullopt}));
    ASSERT_TRUE(reported.ok()) << reported.error().single_line();
  }
  // The name has the attempt prefix and a six-character suffix, so attempts() counts it and two
  // folders are expected after the run.
  fs::create_directory(folder(session) / "review-run-Old123");

  const Status outcome = work(session);
  ASSERT_TRUE(outcome.ok()) << outcome.error().single_line();

  std::vector<fs::path> made = attempts(session);
  ASSERT_EQ(made.size(), 2u);
  // The new suffix may sort on either side of the old one: review-run-Abc123 would come first,
  // review-run-Zbc123 second. The new attempt is therefore picked by excluding the known name.
  const fs::path attempt = made[0].filename() == "review-run-Old123" ? made[1] : made[0];
  const std::string id = attempt.filename().string();
  EXPECT_EQ(id.size(), kAttemptFolderPrefix.size() + 6);

  ASSERT_EQ(fakes_->cuts.size(), 1u);
  const RenderCutArgs& cut = fakes_->cuts[0];
  EXPECT_EQ(cut.input_path, "media/talk.mov");
  EXPECT_EQ(cut.review_path, revision_);
  // No ranges are passed beside the review path; the saved revision alone says what to keep.
  EXPECT_TRUE(cut.keep_ranges.empty());
  // Output names are built from the attempt's folder name, so an attempt review-run-Abc123 asks
  // for review-run-Abc123-master.mov and does not reuse the names of an earlier attempt.
  EXPECT_EQ(cut.output_name, id + "-master.mov");
  EXPECT_EQ(cut.playback_speed, 1.0);
  EXPECT_EQ(cut.audio_fade_ms->value, 5);
  EXPECT_EQ(cut.quality, RenderQuality::standard);
  ASSERT_EQ(fakes_->playbacks.size(), 1u);
  EXPECT_EQ(fakes_->playbacks[0].first, ".marlet/artifacts/" + id + "-master.mov");
  EXPECT_EQ(fakes_->playbacks[0].second, id + "-clean-review.mp4");

  // The whole set is compared, so a successful attempt must not leave an error.json either.
  EXPECT_EQ(testing::file_names(attempt),
            (std::set<std::string>{"playback.json", "render.json", "request.json", "timing.json"}));
  // The raw text is compared, which also fixes the key order and the absence of spaces. A parsed
  // comparison would miss a change in either.
  EXPECT_EQ(testing::read_file(attempt / "request.json"),
            R"({"output_prefix":")" + id + R"(","review_path":")" + revision_ +
                R"(","scope":"validated_clean_preview"})");
  // speech_validation sits at the top level here: the file holds the unpacked render object and
  // not the tool result around it.
  EXPECT_EQ(read_json(attempt / "render.json")["speech_validation"], std::string(kHumanSelectionsPassed));
  EXPECT_EQ(read_json(attempt / "playback.json")["output_path"], ".marlet/artifacts/" + id + "-clean-review.mp4");
  const Json timing = read_json(attempt / "timing.json");
  EXPECT_EQ(timing["passed"], true);
  EXPECT_EQ(timing["scope"], "render_validation_and_playback");
  // The start is a whole number of seconds, while the elapsed time may have a fraction.
  EXPECT_TRUE(timing["started_utc_seconds"].is_number_integer());
  EXPECT_TRUE(timing["elapsed_seconds"].is_number());

  const Json ready = read_json(folder(session) / "ready.json");
  EXPECT_EQ(ready["stage"], "ready");
  EXPECT_EQ(ready["output_path"], ".marlet/artifacts/" + id + "-clean-review.mp4");
  // progress.json repeats the latest stage, while the stage files stay beside it, so
  // rendering.json is still there after "ready".
  EXPECT_EQ(read_json(folder(session) / "progress.json"), ready);
  EXPECT_TRUE(fs::exists(folder(session) / "rendering.json"));

  // Ended: a later worker returns at once and writes nothing.
  const auto before = testing::file_names(folder(session));
  ASSERT_TRUE(work(session).ok());
  EXPECT_EQ(testing::file_names(folder(session)), before);
  EXPECT_EQ(fakes_->cuts.size(), 1u);
}

// Each value gets its own session, since a session that reached "ready" would make the second run
// return without rendering.
TEST_F(CleanPreviewWorkerTest, EitherAcceptedValidationPublishes) {
  for (const auto validation : {kRetainedWordsPassed, kHumanSelectionsPassed}) {
    SCOPED_TRACE(validation);
    const std::string session = open_session(false, revision_);
    // The session is opened unauthorised and then authorised separately, so this route is covered
    // as well as the flag of open_session.
    testing::authorize_clean_preview(folder(session), revision_);
    fakes_->cut_answer = cut_tool_result(engine_.context(), {{"output_path", ".marlet/artifacts/master.mov"},
                                                             {"speech_validation", std::string(validation)}});
    const Status outcome = work(session);
    ASSERT_TRUE(outcome.ok()) << outcome.error().single_line();
    EXPECT_TRUE(fs::exists(folder(session) / "ready.json"));
  }
}

TEST_F(CleanPreviewWorkerTest, FailedAttemptsAreRecordedWithTheirReason) {
  const EngineContext& context = engine_.context();
  const Json master = {{"output_path", ".marlet/artifacts/m.mov"},
                       {"speech_validation", std::string(kRetainedWordsPassed)}};
  // The cases follow the order of the worker's checks. Speech validation comes before render.json
  // and "rendering", and the master's path is checked after them. A master without a path
  // therefore has rendered true and played false. A value that merely resembles an accepted one,
  // such as "retained_words_passed", is refused.
  const struct {
    const char* what;
    std::optional<Result<Json>> cut;
    std::optional<Result<Json>> playback;
    std::string message;
    bool rendered;  // render.json written and "rendering" reported
    bool played;    // the playback copy asked for
  } cases[] = {
      {"another speech validation",
       cut_tool_result(context, {{"output_path", ".marlet/artifacts/m.mov"},
                                 {"speech_validation", "retained_words_passed"}}),
       std::nullopt, std::string(kUnvalidatedSpeechMessage), false, false},
      {"no speech validation", cut_tool_result(context, {{"output_path", ".marlet/artifacts/m.mov"}}), std::nullopt,
       std::string(kUnvalidatedSpeechMessage), false, false},
      {"a tool failure", tool_result(*context.performance, OperationOutcome(refusal("input path is not a file: x"))),
       std::nullopt, "input path is not a file: x. Correct the input and retry.", false, false},
      {"no first text", Json{{"content", Json::array()}, {"isError", false}}, std::nullopt, "missing render result",
       false, false},
      {"the call failing", Result<Json>(Error("ffmpeg vanished")), std::nullopt, "ffmpeg vanished", false, false},
      {"a master without a path",
       cut_tool_result(context, {{"speech_validation", std::string(kHumanSelectionsPassed)}}), std::nullopt, "missing master", true, false},
      {"the playback failing", cut_tool_result(context, master), Result<Json>(Error("copy refused")), "copy refused",
       true, true},
      {"a playback without a path", cut_tool_result(context, master), Json{{"duration_seconds", 4}},
       "missing playback", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string session = open_session(true, revision_);
    fakes_->cut_answer = c.cut;
    // Both answers are overwritten in each pass, with none where the case gives none, so nothing
    // carries over from the case before.
    fakes_->playback_answer = c.playback;
    // The calls are counted per case below, so those of the previous case have to go.
    fakes_->playbacks.clear();
    const Status outcome = work(session);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().single_line(), c.message);

    const auto made = attempts(session);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(read_json(made[0] / "error.json"), (Json{{"error", c.message}}));
    const Json timing = read_json(made[0] / "timing.json");
    EXPECT_EQ(timing["passed"], false);
    EXPECT_TRUE(timing["started_utc_seconds"].is_number_integer());
    EXPECT_EQ(fs::exists(made[0] / "render.json"), c.rendered);
    EXPECT_EQ(fs::exists(folder(session) / "rendering.json"), c.rendered);
    EXPECT_EQ(fakes_->playbacks.size(), c.played ? 1u : 0u);
    // A failure inside an attempt names its folder, as session/review-run-Abc123, so the record
    // leads to that attempt's error.json and timing.json.
    EXPECT_EQ(read_json(folder(session) / kContinuationErrorFile),
              (Json{{"attempt", session + "/" + made[0].filename().string()}, {"error", c.message}}));
    EXPECT_EQ(read_json(folder(session) / "failed.json")["stage"], "failed");
    EXPECT_EQ(read_json(folder(session) / "progress.json")["stage"], "failed");
    EXPECT_FALSE(fs::exists(folder(session) / "ready.json"));
  }
}

TEST_F(CleanPreviewWorkerTest, SessionsTheWorkerMustNotTouch) {
  const std::string unauthorised = open_session(false, revision_);
  // Lock files are included in this listing: an unauthorised session must be refused before the
  // worker creates even those, and the refusal itself is not recorded.
  const auto untouched = testing::file_names(folder(unauthorised));
  const Status refused = work(unauthorised);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), kNotAuthorizedMessage);
  EXPECT_EQ(testing::file_names(folder(unauthorised)), untouched);

  // This folder exists in the workspace, since the recording lies in it, but it is not under the
  // artifacts folder.
  const std::string outside = "media";
  EXPECT_EQ(work(outside).error().single_line(), "session outside artifacts");

  const std::string failed = open_session(true, revision_);
  // The presence of failed.json is enough to end a session; its content here is an empty object.
  // The worker then reports success, because having nothing left to do is not an error.
  testing::write_file(folder(failed) / "failed.json", "{}");
  const auto ended = records(failed);
  EXPECT_TRUE(work(failed).ok());
  EXPECT_EQ(records(failed), ended);
  EXPECT_TRUE(fakes_->cuts.empty());
}

TEST_F(CleanPreviewWorkerTest, ABusyLockFailsAtOnceAndIsNotRecorded) {
  for (const auto lock_name : {kContinuationLock, kProgressLock}) {
    SCOPED_TRACE(lock_name);
    const std::string session = open_session(true, revision_);
    // The handle lives until the end of the loop pass, so the lock stays held while the worker
    // runs.
    auto held = platform::open_lock_file(folder(session) / lock_name);
    ASSERT_TRUE(held.ok());
    ASSERT_TRUE(platform::try_lock_file(held->get(), platform::LockKind::exclusive).ok());

    const Status outcome = work(session);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind(), ErrorKind::would_block);
    EXPECT_EQ(outcome.error().message(),
              lock_name == kContinuationLock ? kContinuationBusyMessage : kProgressBusyMessage);
    // A busy lock says nothing about the session itself. Writing failed.json would end the session
    // and keep a later run from finishing it.
    EXPECT_FALSE(fs::exists(folder(session) / "failed.json"));
    EXPECT_FALSE(fs::exists(folder(session) / kContinuationErrorFile));
    // With the progress lock held, the worker gets past the continuation lock but stops at its
    // first report, before it makes an attempt folder.
    EXPECT_TRUE(attempts(session).empty());
  }
  EXPECT_TRUE(fakes_->cuts.empty());
}

TEST_F(CleanPreviewWorkerTest, FailuresBeforeAnAttemptAreRecordedByTheContinuation) {
  // The recording changed after the review: the status read fails.
  const std::string changed = open_session(true, revision_);
  testing::write_file(workspace_.path("media/talk.mov"), "another recording");
  const Status outcome = work(changed);
  ASSERT_FALSE(outcome.ok());
  // There is no "attempt" key, because the failure came before an attempt folder existed.
  EXPECT_EQ(read_json(folder(changed) / kContinuationErrorFile), (Json{{"error", outcome.error().single_line()}}));
  EXPECT_EQ(testing::read_file(folder(changed) / "failed.json"),
            R"({"session_path":")" + changed + R"(","review_path":")" + revision_ +
                R"(","stage":"failed","output_path":null})");
  // failed.json is written without a progress report, so progress.json does not appear. In a
  // failure inside an attempt both are written.
  EXPECT_FALSE(fs::exists(folder(changed) / "progress.json"));
  EXPECT_TRUE(attempts(changed).empty());
}

TEST_F(CleanPreviewWorkerTest, AnotherSpellingOfTheSessionFailsAtReceivedAndIsRecorded) {
  const std::string session = open_session(true, revision_);
  const auto received = engine_.run(acknowledge_audio_review(
      engine_.context(), ProgressArgs{session, revision_, ProgressStage::received, std::nullopt}));
  ASSERT_TRUE(received.ok()) << received.error().single_line();

  // The path leads to the same folder, but the session text differs from the one stored with
  // "received", so the worker's repeat of that stage does not match.
  const Status outcome = work("./" + session);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().single_line(), "progress already recorded with different details");
  // The record keeps the caller's spelling, although it lands in the same session folder.
  EXPECT_EQ(read_json(folder(session) / "failed.json")["session_path"], "./" + session);
  EXPECT_EQ(read_json(folder(session) / kContinuationErrorFile),
            (Json{{"error", "progress already recorded with different details"}}));
  EXPECT_TRUE(fakes_->cuts.empty());
}

// An earlier attempt recorded its error but never reached "failed" (its report met a busy
// lock, or its process ended). A later failure is its own: the worker answers with it, and
// it is recorded beside the first record, which stays as it is, for the page to show.
TEST_F(CleanPreviewWorkerTest, ALaterFailureIsRecordedBesideTheFirstAndShownInItsPlace) {
  const std::string earlier = R"({"error":"an earlier attempt"})";
  const struct {
    const char* what;
    // This runs after the session is opened and the earlier error is in place. The workspace is
    // shared by the cases, so the changed recording stays changed for any case added after it.
    std::function<void(const std::string& session)> arrange;
    std::optional<std::string> message;  // none: whatever the status read says
    bool in_attempt;
  } cases[] = {
      {"a failed attempt",
       [&](const std::string&) {
         fakes_->cut_answer = cut_tool_result(
             engine_.context(), {{"output_path", ".marlet/artifacts/m.mov"}, {"speech_validation", "none"}});
       },
       std::string(kUnvalidatedSpeechMessage), true},
      {"a failure before any attempt",
       [&](const std::string&) { testing::write_file(workspace_.path("media/talk.mov"), "another recording"); },
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string session = open_session(true, revision_);
    testing::write_file(folder(session) / kContinuationErrorFile, earlier);
    c.arrange(session);
    const Status outcome = work(session);
    ASSERT_FALSE(outcome.ok());
    const std::string message = outcome.error().single_line();
    if (c.message) {
      EXPECT_EQ(message, *c.message);
    }

    // The comparison is byte for byte: the first record must not be rewritten, even with equal
    // content.
    EXPECT_EQ(testing::read_file(folder(session) / kContinuationErrorFile), earlier);
    const auto made = attempts(session);
    ASSERT_EQ(made.size(), c.in_attempt ? 1u : 0u);
    const Json later = c.in_attempt ? Json{{"attempt", session + "/" + made[0].filename().string()}, {"error", message}}
                                    : Json{{"error", message}};
    // Numbering counts the unnumbered first file as one, so the second record takes number 2.
    EXPECT_EQ(read_json(folder(session) / continuation_error_file_name(2)), later);
    // One failure gives one record; the worker and the continuation must not both write it.
    EXPECT_FALSE(fs::exists(folder(session) / continuation_error_file_name(3)));
    EXPECT_EQ(read_json(folder(session) / "failed.json")["stage"], "failed");
    // What the review page shows as the reason it stopped.
    EXPECT_EQ(continuation_error_text(folder(session)), message);
  }
}

TEST_F(CleanPreviewWorkerTest, TheWorkerAloneLeavesAnEarlyFailureUnrecorded) {
  // Without a revision the session is open but nothing has been submitted, so the worker stops
  // before any attempt.
  const std::string pending = open_session(true);
  const Status outcome = work(pending, false);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().single_line(), "review not submitted");
  // Recording an early failure is the task of continue_review, which this run bypasses, so the
  // returned error is its one trace.
  EXPECT_FALSE(fs::exists(folder(pending) / "failed.json"));
  EXPECT_FALSE(fs::exists(folder(pending) / kContinuationErrorFile));
}

}  // namespace
}  // namespace zuvo
