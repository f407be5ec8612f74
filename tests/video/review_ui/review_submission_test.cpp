// Posted review forms against a real workspace: a generated source with its review
// document (real SHA-256) and two rows, one of them 10 s long. One table of forms and
// the messages they get, with nothing written on a refusal; then what an accepted form
// writes, in and outside a hand-off session.
#include "video/review_ui/review_submission.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/review_sessions.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/audio_review/review_document.h"
#include "video/audio_review/review_samples.h"
#include "video/review_handoff/session_files.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// 12 s of a tiny picture with a tone: room for a 10 s row after the first.
fs::path twelve_second_source() {
  // Both inputs come from FFmpeg's own generators, so no recorded media is needed. The 12 s length
  // leaves room for both rows: the first covers 0 to 10 s and the second 1.5 to 4.5 s of the
  // source.
  return testing::cached_fixture({"review-submission-source-12s.mov",
                                  {"-f", "lavfi", "-i", "testsrc2=s=32x24:r=5:d=12", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=8000:duration=12", "-c:v", "libx264", "-preset",
                                   "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}});
}

// Sets up one workspace per test with the media, two sample files and take.json, the review that a
// form is saved against. Tests go through submit(), which supplies the token, the rows and the
// engine context, so a case differs from another only in its body, review path or session.
class ReviewSubmissionTest : public ::testing::Test {
 protected:
  ReviewSubmissionTest() {
    // The media has to be in place before source_review() runs, because that call hashes it. Tests
    // work on this copy, so the one that appends a byte leaves the shared fixture as it was.
    testing::copy_fixture_file(twelve_second_source(), workspace_.path("media"), "talk.mov");
    // Four bytes are enough here: the accepted forms below pass with these files, so a save does
    // not depend on playable samples.
    workspace_.write(".marlet/artifacts/take-inhale-1.wav", "RIFF");
    workspace_.write(".marlet/artifacts/take-inhale-2.wav", "RIFF");
    review_ = source_review();
    EXPECT_TRUE(write_review_document(artifacts() / "take.json", review_).ok());
    // Has the same length as the token a save hands back, so the wrong-token case with 64 times
    // 'd' differs in value and not in length.
    token_ = std::string(64, 'c');
  }

  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }

  // Hashes the file on disk at each call. The constructor stores the result as the parent review,
  // and the revision test calls it again as the base of the document it expects.
  Review source_review() const {
    Review review;
    review.input_path = "media/talk.mov";
    review.source_sha256 = sha256_file(workspace_.path("media/talk.mov")).value();
    review.duration_seconds = 12;
    // The event ids tie these to the rows below, and the last field of each event equals the start
    // of its row in the source, 0 and 1.5. The sample names differ from the row paths, which shows
    // which of the two a revision records.
    review.events = {Event{"inhale-1", Candidate{0.5, 0.8, "soft intake"}, Decision::pending, "s1.wav", 0},
                     Event{"inhale-2", Candidate{2, 2.3, "sharp breath"}, Decision::pending, "s2.wav", 1.5}};
    return review;
  }

  // A 10 s row from 0 and a 3 s row from 1.5 s.
  static std::vector<AuditionRow> rows() {
    // Starts at 0, so posted milliseconds and source time agree for this row. The locator 0.65 is
    // the middle of the candidate range 0.5 to 0.8.
    AuditionRow whole;
    whole.id = "row-1";
    whole.event_id = "inhale-1";
    whole.label = "Soft intake";
    whole.sample_path = ".marlet/artifacts/take-inhale-1.wav";
    whole.source_start_seconds = 0;
    whole.duration_seconds = 10;
    whole.locator_seconds = 0.65;
    whole.candidate_range = {0.5, 0.8};
    // Starts at 1.5 s, so a posted value has to be shifted before it is source time. The locator
    // stays unset and must come out as an empty optional in the revision.
    AuditionRow short_row;
    short_row.id = "row-2";
    short_row.event_id = "inhale-2";
    short_row.label = "Sharp breath";
    short_row.sample_path = ".marlet/artifacts/take-inhale-2.wav";
    short_row.source_start_seconds = 1.5;
    short_row.duration_seconds = 3;
    short_row.candidate_range = {2, 2.3};
    return {whole, short_row};
  }

  Result<SavedReviewForm> submit(const std::string& body, const std::string& review_path = ".marlet/artifacts/take.json",
                                 const std::optional<fs::path>& session = std::nullopt) const {
    // The expected token is an argument and stays the same over repeated calls; the replacement
    // comes back in next_form_token for the caller to use.
    return submit_review_form(body, token_, rows(), engine_.context(), review_path, session);
  }

  // Puts the token first, so extra fields must start with '&'. Cases that need a missing, wrong or
  // trailing token write the whole body themselves.
  std::string form(const std::string& fields) const { return "token=" + token_ + fields; }

  testing::TempWorkspace workspace_;
  // Must be declared after workspace_, since members are built in declaration order and this
  // initializer reads the workspace root.
  testing::TestEngine engine_{workspace_.root()};
  Review review_;
  std::string token_;
};

// Posted handles are whole milliseconds from the start of the row, and selections come back in
// source seconds: start_1=500 gives 1.5 + 0.5 = 2. A range may end exactly at the row's end (10000
// of 10 s) but not 1 ms later. Ranges are compared in source time: row 0 at 1500..2500 is 1.5 to
// 2.5 s, row 1 at 0..500 is 1.5 to 2 s, so they overlap although the posted numbers do not.
TEST_F(ReviewSubmissionTest, FormsAndTheirAnswers) {
  const std::string both_handles = "every selected sound needs both exact handles; enable JavaScript and reload";
  const std::string out_of_bounds = "unknown, duplicate or out-of-bounds range";
  const std::string stale = "invalid or stale form; reload before saving";
  const std::string bad_sound = "unknown or duplicate sound ID";
  const struct {
    std::string body;
    std::string refusal;  // empty: accepted
    // Indexes of the rows marked for removal. A row can have a range without being in this set, as
    // when only its handles are posted.
    std::set<std::size_t> selected = {};
    // One entry per row, empty when no handles were posted for it. The third number of a range is
    // the length of its row, 10 or 3.
    std::vector<std::optional<SelectedRange>> selections = {std::nullopt, std::nullopt};
  } cases[] = {
      {form(""), ""},
      {form("&start_0=0&end_0=10000"), "", {}, {SelectedRange{0, 10, 10}, std::nullopt}},
      {form("&remove=0&start_0=0&end_0=10000"), "", {0}, {SelectedRange{0, 10, 10}, std::nullopt}},
      {form("&remove=1&start_1=+500&end_1=800&start_0=100&end_0=200"), "", {1},
       {SelectedRange{0.1, 0.2, 10}, SelectedRange{2, 2.3, 3}}},
      {"remove=1&start_1=500&end_1=800&token=" + token_, "", {1}, {std::nullopt, SelectedRange{2, 2.3, 3}}},
      {form("&remove=0"), both_handles},
      {form("&start_1=500"), both_handles},
      {form("&remove=1&end_1=800"), both_handles},
      {form("&start_0=0&end_0=10001"), out_of_bounds},
      {form("&start_0=1&start_0=2&end_0=900"), out_of_bounds},
      {form("&start_2=0&end_2=100"), out_of_bounds},
      {form("&start_0=0.5&end_0=900"), "range must be integer milliseconds"},
      {form("&start_0=-5&end_0=900"), "range must be integer milliseconds"},
      {form("&start_x=0&end_0=900"), "invalid range ID"},
      {form("&start_0=400&end_0=400"), "selection must be a positive range inside its source context"},
      {form("&start_1=900&end_1=400"), "selection must be a positive range inside its source context"},
      {form("&remove=2"), bad_sound},
      {form("&remove=0&remove=0&start_0=0&end_0=10"), bad_sound},
      {form("&remove=first"), "invalid sound ID"},
      {form("&remove="), "invalid sound ID"},
      {form("&note=1"), stale},
      {form("&tok%65n=" + token_), stale},
      {"token=" + std::string(64, 'd'), stale},
      {form("&token=" + token_), stale},
      {"remove=0&start_0=0&end_0=10", "missing form token"},
      {form("&remove"), "invalid form field"},
      {"", "invalid form field"},
      {form("&remove=0&start_0=1500&end_0=2500&remove=1&start_1=0&end_1=500"),
       "selected sound ranges overlap; adjust the handles before saving"},
  };
  for (const auto& c : cases) {
    // Taken before each post, because accepted cases earlier in the table leave their revisions in
    // the folder.
    const std::set<std::string> before = testing::artifact_names(artifacts());
    const auto saved = submit(c.body);
    if (!c.refusal.empty()) {
      ASSERT_FALSE(saved.ok()) << c.body;
      EXPECT_EQ(saved.error().message(), c.refusal) << c.body;
      EXPECT_EQ(testing::artifact_names(artifacts()), before) << c.body;
      continue;
    }
    ASSERT_TRUE(saved.ok()) << c.body << ": " << saved.error().single_line();
    EXPECT_EQ(saved->selected, c.selected) << c.body;
    ASSERT_EQ(saved->selections.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      // Has to stop the test on a mismatch, since the lines below dereference both optionals.
      ASSERT_EQ(saved->selections[i].has_value(), c.selections[i].has_value()) << c.body << " row " << i;
      if (!c.selections[i]) continue;
      EXPECT_DOUBLE_EQ(saved->selections[i]->start_seconds, c.selections[i]->start_seconds) << c.body;
      EXPECT_DOUBLE_EQ(saved->selections[i]->end_seconds, c.selections[i]->end_seconds) << c.body;
      EXPECT_EQ(saved->selections[i]->context_duration_seconds, c.selections[i]->context_duration_seconds);
    }
    // Each accepted form is answered with a different token of 64 lowercase hex digits.
    EXPECT_NE(saved->next_form_token, token_);
    EXPECT_EQ(saved->next_form_token.size(), 64u);
    EXPECT_EQ(saved->next_form_token.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

// Compares the saved file as text with a document built by hand, so field order and layout count
// as well as values. A second save then shows that the parent is the review path passed in, not a
// fixed name.
TEST_F(ReviewSubmissionTest, TheRevisionIsANewPrettyDocumentNamingItsParent) {
  const auto first = submit(form("&remove=1&start_1=500&end_1=800&start_0=100&end_0=200"));
  ASSERT_TRUE(first.ok()) << first.error().single_line();
  const std::string name = fs::path(first->review_path).filename().string();
  EXPECT_TRUE(first->review_path.starts_with(".marlet/artifacts/audio-review-selections-"));
  // The X's only give the length: six characters that vary from save to save.
  EXPECT_EQ(name.size(), std::string("audio-review-selections-XXXXXX.json").size());
  EXPECT_TRUE(name.ends_with(".json"));

  Review expected = source_review();
  expected.parent_review = ".marlet/artifacts/take.json";
  expected.user_response = std::string(kSavedSelectionsResponse);
  // Both rows get an intent, including the one not marked for removal, which keeps its posted
  // range with the flag false. The second range is written as sums because the comparison is on
  // exact text, and a typed 2.3 could round differently from 1.5 + 0.8.
  expected.removal_intents = {
      RemovalIntent{"row-1", "inhale-1", "Soft intake", false, "needs_boundary_validation",
                    ".marlet/artifacts/take-inhale-1.wav", 0, 0.65, SelectedRange{0.1, 0.2, 10}},
      RemovalIntent{"row-2", "inhale-2", "Sharp breath", true, "needs_boundary_validation",
                    ".marlet/artifacts/take-inhale-2.wav", 1.5, std::nullopt, SelectedRange{1.5 + 0.5, 1.5 + 0.8, 3}}};
  EXPECT_EQ(testing::read_file(workspace_.path(first->review_path)), review_json_text(expected));
  // Pins the length of the fixed response text, which the comparison above cannot do, as it takes
  // the same constant on both sides.
  EXPECT_EQ(kSavedSelectionsResponse.size(), 345u);
  // The review the page was opened with is never written.
  EXPECT_EQ(testing::read_file(artifacts() / "take.json"), testing::written(review_));

  // The next save in the same process names the first revision as its parent.
  const auto second = submit(form(""), first->review_path);
  ASSERT_TRUE(second.ok()) << second.error().single_line();
  const auto reread = read_review_document(testing::read_file(workspace_.path(second->review_path)));
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(reread->parent_review, first->review_path);
  // Without a session argument no submitted marker appears in the artifacts folder.
  EXPECT_FALSE(fs::exists(artifacts() / kSubmittedFile));
}

// The marker is a JSON object with the path of the saved revision as its one member. It is written
// once per session, and a later save must leave it as it is.
TEST_F(ReviewSubmissionTest, AHandoffSaveMarksTheSessionSubmittedOnce) {
  const std::string session_path =
      testing::lay_out_review_session(workspace_.root(), artifacts(), {".marlet/artifacts/take.json"});
  const fs::path session = workspace_.path(session_path);
  const auto saved = submit(form("&remove=0&start_0=100&end_0=900"), ".marlet/artifacts/take.json", session);
  ASSERT_TRUE(saved.ok()) << saved.error().single_line();
  EXPECT_EQ(Json::parse(testing::read_file(session / kSubmittedFile)), Json({{"review_path", saved->review_path}}));

  // A second child serving the same session cannot mark it again; its revision stays.
  const std::set<std::string> before = testing::artifact_names(artifacts());
  const auto again = submit(form(""), ".marlet/artifacts/take.json", session);
  ASSERT_FALSE(again.ok());
  // The one extra name is the second revision: it is written before the marker is attempted, so
  // the failure comes too late to prevent it.
  EXPECT_EQ(testing::artifact_names(artifacts()).size(), before.size() + 1);
  EXPECT_EQ(Json::parse(testing::read_file(session / kSubmittedFile)), Json({{"review_path", saved->review_path}}));
}

TEST_F(ReviewSubmissionTest, ASourceChangedSinceTheReviewWritesNothing) {
  // One more byte changes the file's SHA-256, while take.json still holds the hash taken in the
  // constructor.
  std::ofstream(workspace_.path("media/talk.mov"), std::ios::app) << 'x';
  const std::set<std::string> before = testing::artifact_names(artifacts());
  // The same fields are accepted in the hand-off test, so the refusal here comes from the source
  // alone.
  const auto saved = submit(form("&remove=0&start_0=100&end_0=900"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "source changed; obtain a fresh review before saving selections");
  EXPECT_EQ(testing::artifact_names(artifacts()), before);
}

}  // namespace
}  // namespace zuvo
