// Waiting for a review through the wait tool: the bound on wait_seconds, both result
// forms and who renders, a submission that arrives during a wait answered beside a
// second call, and the refusals of a submission that is not this review's.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/artifact_listing.h"
#include "support/eventually.h"
#include "video/review_handoff/review_session_fixture.h"
#include "video/review_handoff/session_files.h"
#include "video/workspace/temp_files.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Compared word for word with the next_action of a submitted answer whose execution_owner is
// "host". A reworded answer fails here until this text is changed with it.
constexpr std::string_view kHostNextAction =
    "Validate exact selected speech boundaries; render from original input_path with this review_path (review "
    "selections use review_input_path clock), then validate before export. Submission is not speech validation.";
// The counterpart for execution_owner "local_clean_preview_worker". It tells the caller not to
// render, so an answer that paired it with the host owner, or the host text with the worker, would
// be wrong for its reader.
constexpr std::string_view kWorkerNextAction =
    "The local worker owns validation and clean 1x rendering. Do not start a second render. Inspect session "
    "progress and final validation; this is not the fully styled final.";

// Saves one revision of review_path_ before each test but opens no session. Tests open their own,
// so a submission or an authorisation made in one session folder does not change what another
// session answers.
class ReviewWaitTest : public testing::ReviewSessionTest {
 protected:
  ReviewWaitTest() { revision_ = save_revision("audio-review-selections-Ab12Cd.json", review_path_); }

  // Builds the whole expected answer for a session without a submission. session_path is repeated
  // as the caller gave it, and the URL is the one that the fixture's sessions record in
  // session.json.
  Json pending(const std::string& session_path) const {
    return {{"status", "pending"},
            {"session_path", session_path},
            {"review_url", "http://127.0.0.1:49321"},
            {"next_action",
             "Repeat video_wait_audio_review while the user reviews. If interrupted, resume with this session_path. "
             "This does not wake a stopped agent."}};
  }

  std::string revision_;
};

TEST_F(ReviewWaitTest, WaitSecondsIsBoundedAndReadStrictly) {
  // A refused bound is refused before the session is touched.
  const std::string untouched = open_session();
  // 31 is the first value past the bound. The folder listing that follows proves the order of
  // work: a wait that took its lock before checking the bound would leave host-wait.lock beside
  // session.json.
  EXPECT_EQ(wait(untouched, 31).text, "wait_seconds must be 0..30" + std::string(testing::kRetrySuffix));
  EXPECT_EQ(testing::file_names(folder(untouched)), std::set<std::string>{"session.json"});

  const std::string session = open_session();
  // The rows can share one session because neither a refusal nor a pending answer changes it. The
  // first two rows expect the same answer, so leaving wait_seconds out means 0. 31 is a valid u64
  // and meets the range check, while 2.5 and -1 already fail when the parameters are read, hence
  // the different wording.
  const struct {
    Json wait_seconds;  // absent when null
    std::string expected;
  } cases[] = {
      {Json(), pending(session).dump()},
      {0, pending(session).dump()},
      {31, "wait_seconds must be 0..30" + std::string(testing::kRetrySuffix)},
      {2.5, "failed to deserialize parameters: invalid type: floating point `2.5`, expected u64"},
      {-1, "failed to deserialize parameters: invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) {
    const auto answer = wait(session, c.wait_seconds);
    // Folds both kinds of answer into one string: the error text for a refusal, the dumped object
    // otherwise. A refusal where an answer was expected then shows its message in the failure
    // output.
    EXPECT_EQ(answer.is_error ? answer.text : answer.object().dump(), c.expected) << c.wait_seconds;
  }
  // Null in the table above stands for "leave the key out", so an explicit null has to be sent
  // through ask(). It is refused and does not fall back to 0.
  const auto null_wait = ask("video_wait_audio_review", {{"session_path", session}, {"wait_seconds", nullptr}});
  EXPECT_EQ(null_wait.text, "failed to deserialize parameters: invalid type: null, expected u64");
  // 30 itself is accepted: see the wait that a submission ends.
}

// One thread sits in a 30 s wait while the test thread makes a second call and then submits. The
// steps must keep this order: the wait is seen first, is shown to be still pending, and only then
// gets its submission.
TEST_F(ReviewWaitTest, ASubmissionDuringAWaitIsReportedAtTheNextPoll) {
  const std::string session = open_session();
  // If an assertion below returns early, the destructor of this future blocks until the wait ends,
  // so a failing run can take up to 30 s longer.
  auto waiting = std::async(std::launch::async, [&] { return wait(session, 30); });
  // Without this check the submission could land before the wait begins, and the test would only
  // cover a session that was already submitted.
  ASSERT_TRUE(testing::eventually([&] { return testing::host_wait_seen(folder(session)); }));
  // A second call is answered while the wait runs.
  EXPECT_EQ(wait(session).object(), pending(session));
  std::this_thread::sleep_for(1s);  // well into the wait's polling
  // A zero timeout only asks for the state. It shows that the wait did not give up early and that
  // the second call did not end it.
  ASSERT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  const auto submitted_at = std::chrono::steady_clock::now();
  testing::submit_review_revision(folder(session), revision_);
  // Within about one poll: far less than the 29 s left of the wait.
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  // Counted from before the submission was made, so the time spent submitting is included, which
  // the wait_for above leaves out.
  EXPECT_LT(std::chrono::steady_clock::now() - submitted_at, 10s);
  const auto answer = waiting.get();
  ASSERT_FALSE(answer.is_error) << answer.text;
  EXPECT_EQ(answer.object()["status"], "submitted");
  // Once the wait has answered, its hold must go as well, or the session would go on looking as if
  // a host were waiting. The probe is repeated to allow for a release that comes slightly after
  // the answer.
  EXPECT_TRUE(testing::eventually([&] { return !testing::host_wait_seen(folder(session)); }));
}

TEST_F(ReviewWaitTest, TheSubmittedResultNamesItsSourceAndItsOwner) {
  // The last argument yields a revision whose two sources differ: input_path is media/original.mov
  // while review_input_path is media/talk.mov. With the plain revision both are media/talk.mov,
  // which could not reveal swapped fields.
  const std::string baseline_revision = save_revision("audio-review-selections-Base01.json", review_path_, true);
  // The removal list expected from the plain revision. A null locator_seconds stays in the answer
  // as null and is not dropped, and the selection keeps its own start and end, 2.05 to 2.25.
  const Json intents = Json::parse(
      R"([{"id":"row-2","event_id":"inhale-2","label":"Inhale 2","remove":true,
           "boundary_status":"needs_boundary_validation","sample_path":"s2.wav","sample_source_start_seconds":1,
           "locator_seconds":null,"selection":{"start_seconds":2.05,"end_seconds":2.25,"context_duration_seconds":3}}])");

  // A plain revision on a host-owned session, asked with another spelling of its path.
  const std::string session = open_session(false, revision_);
  // The added "./" shows that session_path comes back in the caller's spelling, while review_path
  // is still the saved revision's own path.
  const auto plain = wait("./" + session);
  ASSERT_FALSE(plain.is_error) << plain.text;
  // Compares the complete object, so an added or lost key fails as much as a wrong value does.
  EXPECT_EQ(plain.object(), (Json{{"status", "submitted"},
                                  {"session_path", "./" + session},
                                  {"review_path", revision_},
                                  {"input_path", "media/talk.mov"},
                                  {"review_input_path", "media/talk.mov"},
                                  {"removal_intents", intents},
                                  {"execution_owner", "host"},
                                  {"next_action", kHostNextAction}}));
  // Authorised later, it turns to the worker.
  testing::authorize_clean_preview(folder(session), revision_);
  // Same session and same submission as above, yet another owner: the owner is worked out at each
  // wait and not fixed when the session opens or the review is submitted.
  EXPECT_EQ(wait(session).object()["execution_owner"], "local_clean_preview_worker");
  EXPECT_EQ(wait(session).object()["next_action"], kWorkerNextAction);

  // A residual revision on a session opened with automatic rendering.
  const std::string residual = open_session(true, baseline_revision);
  // No authorisation is written by this test; opening with automatic rendering is enough for the
  // answer to name the worker.
  const Json answer = wait(residual, 30).object();
  EXPECT_EQ(answer["input_path"], "media/original.mov");
  EXPECT_EQ(answer["review_input_path"], "media/talk.mov");
  EXPECT_EQ(answer["execution_owner"], "local_clean_preview_worker");
}

// Writes submitted.json by hand to reach contents that a normal submission would not produce, then
// expects waiting and acknowledging to refuse it alike.
TEST_F(ReviewWaitTest, ASubmissionMustBeARevisionOfThisReview) {
  const std::string other_review = save_review(source_review(), "other.json");
  const std::string retry(testing::kRetrySuffix);
  // Three rules are told apart: review_path must be present and be text, must lie among the
  // artifacts, and must name a revision of the session's review. The review itself fails the last
  // rule although its path is the very one the session records.
  const struct {
    const char* what;
    Json submitted;
    std::string expected;
  } cases[] = {
      {"a revision of another review",
       {{"review_path", save_revision("audio-review-selections-Othr01.json", other_review)}},
       "submission belongs to another review"},
      {"the review itself", {{"review_path", review_path_}}, "submission belongs to another review"},
      {"no revision path", {{"saved", revision_}}, "missing submitted review"},
      {"a revision path that is no text", {{"review_path", 7}}, "missing submitted review"},
      {"a revision outside the artifacts", {{"review_path", "media/talk.mov"}}, "review must be a workspace artifact"},
  };
  for (const auto& c : cases) {
    // A fresh session for each row keeps one row's submitted.json from deciding the next row's
    // result.
    const std::string session = open_session();
    ASSERT_TRUE(write_json_atomic(folder(session) / "submitted.json", c.submitted).ok());
    EXPECT_EQ(wait(session).text, c.expected + retry) << c.what;
    // The revision passed here is a valid one, so the refusal can only come from the submission on
    // disk. A good argument does not make up for a bad record.
    EXPECT_EQ(acknowledge(session, revision_, "received").text, c.expected + retry) << c.what;
  }
}

}  // namespace
}  // namespace zuvo
