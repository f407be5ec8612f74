// Progress reports on a submitted review through the acknowledge tool: the stage
// order as one table of sequences, the host's receipt on a worker-owned session,
// and a report that finds progress.lock taken.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_lock.h"
#include "support/artifact_listing.h"
#include "video/review_handoff/review_progress.h"
#include "video/review_handoff/review_session_fixture.h"
#include "video/review_handoff/session_files.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Drives the acknowledge tool against sessions that already have a submission. Tests compare the
// folder's record names and the exact bytes of the records, so a change to file names, key order
// or spacing shows up here.
class ReviewProgressTest : public testing::ReviewSessionTest {
 protected:
  ReviewProgressTest() {
    // The base constructor has already set review_path_, which becomes this revision's parent. The
    // tests submit this same path and then report on it, since a report must name the submitted
    // revision.
    revision_ = save_revision("audio-review-selections-Ab12Cd.json", review_path_);
    testing::copy_fixture_file(testing::media_fixture(testing::Media::odd_size_video), artifacts(), "clean.mov");
    // The file exists in the artifacts folder, so its refusal as a result rests on its having no
    // content.
    testing::write_file(artifacts() / "empty.mp4", "");
  }

  // The session's files, the lock files left out.
  std::set<std::string> records(const std::string& session) const {
    // A set makes the comparison independent of the order in which the folder is listed. Lock
    // files are dropped because they are not records; the busy-lock test opens progress.lock
    // itself.
    std::set<std::string> names;
    for (const auto& name : testing::file_names(folder(session))) {
      if (!name.ends_with(".lock")) names.insert(name);
    }
    return names;
  }

  // Builds the expected text by hand so that key order and compactness are checked too, which
  // comparing parsed JSON would miss. An empty output path becomes a bare null, as in
  // "stage":"received","output_path":null. Nothing is escaped, so the arguments must hold no
  // quotes or backslashes.
  static std::string progress_text(const std::string& session, const std::string& revision, const std::string& stage,
                                   const std::string& output_path) {
    return R"({"session_path":")" + session + R"(","review_path":")" + revision + R"(","stage":")" + stage +
           R"(","output_path":)" + (output_path.empty() ? "null" : "\"" + output_path + "\"") + "}";
  }

  std::string revision_;
};

TEST_F(ReviewProgressTest, StagesFollowTheirOnlyOrder) {
  const std::string mov = ".marlet/artifacts/clean.mov";
  const std::string empty_mp4 = ".marlet/artifacts/empty.mp4";
  // The defaults let an accepted stage be written as {"received"}. The fields are positional, so a
  // refusal without an output path needs an empty string in between, as in {"ready", "", "ready
  // requires output_path"}.
  struct Step {
    std::string stage;
    std::string output_path = {};  // none when empty
    std::string refusal = {};      // accepted when empty
    // Turns the last letter of the path into x, so a name ending in .json ends in .jsox.
    bool other_revision = false;
  };
  // Steps within a sequence build on each other, so their order matters. A refused step must not
  // move the session: after "received" with an output path is refused, a plain "received" is still
  // accepted. Repeating "ready" with the same path is accepted, but .marlet/artifacts/./clean.mov
  // is refused although it leads to the same file, because the details are compared as they were
  // given.
  const struct {
    const char* what;
    std::vector<Step> steps;
  } sequences[] = {
      {"validating before received", {{"validating", "", "acknowledge receipt before reporting progress"}}},
      {"the full path, validating repeated after needs_review",
       {{"received"}, {"validating"}, {"needs_review"}, {"validating"}, {"rendering"}, {"ready", mov}}},
      {"rendering after needs_review without validating",
       {{"received"}, {"needs_review"}, {"rendering", "", "report validation before rendering or ready"}}},
      {"ready: an empty MP4, a MOV, the same again, then failed",
       {{"received"},
        {"validating"},
        {"ready", empty_mp4, "result must be a nonempty artifact file"},
        {"ready", mov},
        {"ready", mov},
        {"failed", "", "session already terminal; start a new review to retry"}}},
      {"failed straight after received",
       {{"received"}, {"failed"}, {"validating", "", "session already terminal; start a new review to retry"}}},
      {"a review path off by one character",
       {{"received", "", "acknowledgement must match the submitted revision", true}}},
      {"output paths only with ready",
       {{"received", mov, "output_path is only for ready"},
        {"received"},
        {"validating"},
        {"ready", "", "ready requires output_path"},
        {"rendering", mov, "output_path is only for ready"}}},
      {"a repeat with other details",
       {{"received"}, {"validating"}, {"ready", mov}, {"ready", ".marlet/artifacts/./clean.mov",
                                                       "progress already recorded with different details"}}},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    // Each sequence gets its own submitted session. Passing false for auto_render leaves it owned
    // by the host, which is the case where stages are recorded by these reports.
    const std::string session = open_session(false, revision_);
    std::string progress;  // progress.json as the last accepted report left it
    for (const auto& step : sequence.steps) {
      SCOPED_TRACE(step.stage + " " + step.output_path);
      // Taken before the call, so that a refusal can be shown to add or remove no record.
      const std::set<std::string> before = records(session);
      std::string revision = revision_;
      if (step.other_revision) revision.back() = 'x';
      const auto answer = acknowledge(session, revision, step.stage, step.output_path);
      if (step.refusal.empty()) {
        ASSERT_FALSE(answer.is_error) << answer.text;
        EXPECT_EQ(answer.object(), (Json{{"review_path", revision}, {"status", step.stage}}));
        // Updated on acceptance only. The stage's own file and progress.json must both hold this
        // text.
        progress = progress_text(session, revision, step.stage, step.output_path);
        EXPECT_EQ(testing::read_file(folder(session) / (step.stage + ".json")), progress);
      } else {
        EXPECT_TRUE(answer.is_error);
        EXPECT_EQ(answer.text, step.refusal + std::string(testing::kRetrySuffix));
        EXPECT_EQ(records(session), before);  // a refused report writes no record
      }
      // Checked after refusals too. When "ready" with empty.mp4 is refused, progress.json must
      // still hold the "validating" report; before the first accepted report it must not exist.
      if (progress.empty()) {
        EXPECT_FALSE(fs::exists(folder(session) / "progress.json"));
      } else {
        EXPECT_EQ(testing::read_file(folder(session) / "progress.json"), progress);
      }
    }
    // A host-owned session: the receipt is kept beside the stage records.
    if (fs::exists(folder(session) / "received.json")) {
      // Later stages must leave the receipt alone, so it still says "received" when progress.json
      // has reached "ready". Sequences whose receipt was never accepted have no received.json and
      // skip this check.
      EXPECT_EQ(testing::read_file(folder(session) / "host-received.json"),
                progress_text(session, revision_, "received", ""));
    }
    EXPECT_TRUE(testing::temporary_file_names(folder(session)).empty());
  }
}

TEST_F(ReviewProgressTest, AWorkerOwnedReceiptIsOnlyTheHostsReceipt) {
  // Passing true for auto_render makes the local worker the owner, which changes both the answer
  // and what is recorded.
  const std::string session = open_session(true, revision_);
  const Json expected = {{"status", "received"},
                         {"review_path", revision_},
                         {"execution_owner", "local_clean_preview_worker"},
                         {"next_action",
                          "Tell the user their choices were received in chat. Inspect worker progress; do not start a "
                          "duplicate render."}};
  const auto first = acknowledge(session, revision_, "received");
  ASSERT_FALSE(first.is_error) << first.text;
  EXPECT_EQ(first.object(), expected);
  // There is no received.json or progress.json: the host's report must not write stage records in
  // a session whose progress belongs to the worker.
  EXPECT_EQ(records(session), (std::set<std::string>{"host-received.json", "session.json", "submitted.json"}));
  EXPECT_EQ(testing::read_file(folder(session) / "host-received.json"),
            progress_text(session, revision_, "received", ""));

  // An identical report matches the stored receipt and gets the same answer, so a host may safely
  // send it again.
  const auto repeat = acknowledge(session, revision_, "received");
  ASSERT_FALSE(repeat.is_error) << repeat.text;
  EXPECT_EQ(repeat.object(), expected);

  // The same folder spelled another way is another receipt.
  const auto respelled = acknowledge("./" + session, revision_, "received");
  // The receipt stores session_path as given, so the leading ./ makes its text differ from the one
  // on disk.
  EXPECT_EQ(respelled.text, "host receipt differs" + std::string(testing::kRetrySuffix));
  EXPECT_EQ(records(session), (std::set<std::string>{"host-received.json", "session.json", "submitted.json"}));
}

TEST_F(ReviewProgressTest, ABusyProgressLockRefusesAtOnceAndTheReceiptStays) {
  const std::string session = open_session(false, revision_);
  // The lock stays taken for as long as held keeps the file open, so held must outlive both
  // refused reports below.
  auto held = platform::open_lock_file(folder(session) / "progress.lock");
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(platform::try_lock_file(held->get(), platform::LockKind::exclusive).ok());

  const auto busy = acknowledge(session, revision_, "received");
  // Only the beginning is compared, because the text after the colon carries the underlying cause.
  EXPECT_TRUE(busy.text.starts_with("review progress is being updated; retry after the current update: "))
      << busy.text;
  // The receipt was written before the recorder found the lock taken; nothing else was.
  EXPECT_EQ(records(session), (std::set<std::string>{"host-received.json", "session.json", "submitted.json"}));

  // The tool's answer is plain text, so the same report is made once more by a direct call, where
  // the error kind and the message without its cause can be checked.
  ProgressArgs report{session, revision_, ProgressStage::received, std::nullopt};
  auto recording = acknowledge_audio_review(engine_.context(), report);
  const auto recorded = engine_.run(std::move(recording));
  ASSERT_FALSE(recorded.ok());
  EXPECT_EQ(recorded.error().kind(), ErrorKind::would_block);
  EXPECT_EQ(recorded.error().message(), "review progress is being updated; retry after the current update");

  // Releases the lock. The repeated report then finds its own matching receipt from the first
  // attempt and goes on to write received.json, so the earlier refusal does not block a retry.
  held->reset();
  const auto repeated = acknowledge(session, revision_, "received");
  ASSERT_FALSE(repeated.is_error) << repeated.text;
  EXPECT_TRUE(fs::exists(folder(session) / "received.json"));
}

}  // namespace
}  // namespace zuvo
