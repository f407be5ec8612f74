// The submitted page over session folders laid out as the review child, the worker and
// the host leave them: the status chain as one table, why a render stopped, the chat
// status line and one whole page against a page written out by hand.
#include "video/review_ui/submitted_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "support/review_sessions.h"
#include "support/temp_workspace.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/page_rows.h"
#include "video/review_ui/session_readings.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Compared byte for byte with the rendered page, so a change to the renderer's markup or wording
// must be repeated here. The two literals are joined in the middle of the word "session"; a space
// or line break added at the seam would become part of the expected page. The names and the error
// text appear in escaped form, as the renderer must write them.
const std::string kSubmittedPage =
    R"golden(<!doctype html><html lang='en'><meta charset='utf-8'><meta name='viewport' content='width=device-width,initial-scale=1'><title>Zuvo · Submitted</title><link rel='stylesheet' href='/review.css'><script src='/theme.js' defer></script><script src='/review-page.js' defer></script><main class='review-desk submission-desk'><h1>Choices saved</h1><p data-host-status role='status'>Your chat acknowledged these saved choices. Render progress is shown separately.</p><section class='submission-summary' data-handoff role='status'><h2>Ready — your assistant has reported the video complete</h2><details><summary>Why it stopped</summary><pre>ffmpeg said &lt;no&gt; &amp; &#39;stop&#39;</pre></details><p><a href='/result' download>Download revised video</a></p></section><p data-connection>Checking progress…</p><div class='submission-decisions'><div class='submission-row'><div><strong>Breath &lt;&quot;Tom&quot; &amp; &#39;Ann&#39;&gt;</strong><small>75.500–75.900 s</small></div><span>Remove</span></div><div class='submission-row'><div><strong>Save removal choices now</strong><small>Not selected</small></div><span>Keep</span></div></div><details class='submission-recovery'><summary>Troubleshooting</summary><p>Your choices are safe. If the assistant stopped, send it this message to continue. Progress shows the last report, not a live heartbeat.</p><label for='resume-message'>Message for your assistant</label><textarea id='resume-message' data-resume readonly rows='5'>Resume Zuvo audio review sessio)golden"
    R"golden(n .marlet/artifacts/audio-review-session-AbC123. Read video_wait_audio_review, acknowledge its exact revision with video_acknowledge_audio_review, then validate and render the approved cuts from the original source. Report progress and ready only after final validation.</textarea><button type='button' data-copy-resume>Copy message</button><p data-copy-status role='status'></p></details></main></html>)golden";

// A hand-off session folder in a workspace of its own.
class SessionFolder {
 public:
  // The artifacts folder is created first, then the session is laid out in it. The layout helper
  // returns a path relative to the workspace, which is resolved here so that the other methods can
  // append file names to it.
  SessionFolder() {
    fs::create_directories(workspace_.path(".marlet/artifacts"));
    folder_ = workspace_.path(testing::lay_out_review_session(workspace_.root(), workspace_.path(".marlet/artifacts"),
                                                              {".marlet/artifacts/take.json"}));
  }

  // Writes the file that belongs to this one stage, so several calls leave several stage files
  // side by side. The ASSERT ends only this helper; a test that calls it runs on after a failure.
  void record_stage(ProgressStage stage) const {
    const ProgressArgs record{"session", ".marlet/artifacts/revision.json", stage, std::nullopt};
    ASSERT_TRUE(write_progress_record(folder_ / stage_file_name(stage), record).ok());
  }
  // Writes the single progress file, where a later report takes the place of an earlier one. It
  // does not create the stage's own file, which lets a case have a report that is ahead of the
  // stage files.
  void report_progress(ProgressStage stage) const {
    ASSERT_TRUE(replace_progress_file(folder_, {"session", ".marlet/artifacts/revision.json", stage, std::nullopt}).ok());
  }
  // Takes raw text, so a test can leave malformed JSON or bytes that are not UTF-8.
  void write(std::string_view name, std::string_view text) const { testing::write_file(folder_ / name, text); }

  std::string status(bool auto_render) const { return submission_status_text(folder_, auto_render); }

  const fs::path& path() const { return folder_; }

 private:
  testing::TempWorkspace workspace_;
  fs::path folder_;
};

// Two sources feed the status: the stage files and the last progress report. Ready wins over
// failed when both files exist, and a needs_review report wins over a rendering file. A validating
// report counts even before its stage file is there. A report that cannot be read, or names an
// unknown stage, is treated as absent, so the status falls back to the stage files.
TEST(SubmittedPageTest, TheStatusChainTakesTheFirstStageTheFilesReach) {
  using enum ProgressStage;
  const struct {
    const char* what;
    std::vector<ProgressStage> stage_files;
    // The stage reported through progress.json; empty leaves that file unwritten by
    // report_progress().
    std::optional<ProgressStage> progress;
    const char* progress_text;  // written as progress.json when not null
    const char* handed_over;    // without auto-render
    // Differs from the text without auto-render in three situations: nothing received yet,
    // received, and ready. The other stages read the same in both modes.
    const char* worker;         // with auto-render
  } cases[] = {
      {"nothing yet", {}, {}, nullptr, "Saved — waiting for your assistant",
       "Queued — Zuvo will check your cuts locally"},
      {"received", {received}, {}, nullptr, "Received by your assistant", "Received by Zuvo's local render worker"},
      {"checking", {received, validating}, {}, nullptr, "Last reported: checking cuts",
       "Last reported: checking cuts"},
      {"paused for review", {received}, needs_review, nullptr, "Paused for review — your selections are saved",
       "Paused for review — your selections are saved"},
      {"progress at validating before its file", {received}, validating, nullptr, "Last reported: checking cuts",
       "Last reported: checking cuts"},
      {"rendering", {received, validating, rendering}, rendering, nullptr, "Last reported: rendering video",
       "Last reported: rendering video"},
      {"paused report wins over an earlier rendering file", {received, rendering}, needs_review, nullptr,
       "Paused for review — your selections are saved", "Paused for review — your selections are saved"},
      {"failed", {received, validating, failed}, failed, nullptr,
       "Needs attention — choices saved; video not approved", "Needs attention — choices saved; video not approved"},
      {"ready beside failed", {received, failed, ready}, {}, nullptr,
       "Ready — your assistant has reported the video complete",
       "Clean review ready — captions and final styling are separate"},
      {"malformed progress is ignored", {received}, {}, "{\"stage\": \"needs_review\"", "Received by your assistant",
       "Received by Zuvo's local render worker"},
      {"progress with a stage it cannot have", {received}, {}, R"({"session_path":"s","review_path":"r","stage":"paused"})",
       "Received by your assistant", "Received by Zuvo's local render worker"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, because stage files accumulate and one left by an earlier case
    // would change the status.
    SessionFolder fresh;
    for (const ProgressStage stage : c.stage_files) fresh.record_stage(stage);
    if (c.progress) fresh.report_progress(*c.progress);
    if (c.progress_text) fresh.write(kProgressFile, c.progress_text);
    // Both modes read the same folder, so a difference between the two texts comes from the flag
    // alone.
    EXPECT_EQ(fresh.status(false), c.handed_over) << c.what;
    EXPECT_EQ(fresh.status(true), c.worker) << c.what;
  }
}

// The error text is optional information: a file that is absent, malformed or of the wrong shape
// gives an empty result instead of a failure, and the page then leaves out the whole "Why it
// stopped" block. The byte 0xff in the last case cannot occur in valid UTF-8.
TEST(SubmittedPageTest, StopDetailsNeedATextErrorInAJsonObject) {
  const struct {
    const char* what;
    std::optional<std::string> file;
    std::optional<std::string> expected;
  } cases[] = {
      {"no file", std::nullopt, std::nullopt},
      {"text error", R"({"error":"render failed: <ffmpeg> & 'x'"})", "render failed: <ffmpeg> & 'x'"},
      {"numeric error", R"({"error":3})", std::nullopt},
      {"no error member", R"({"message":"x"})", std::nullopt},
      {"not an object", R"(["error"])", std::nullopt},
      {"not JSON", "error: disk full", std::nullopt},
      {"not UTF-8", "{\"error\":\"\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SessionFolder fresh;
    if (c.file) fresh.write(kContinuationErrorFile, *c.file);
    EXPECT_EQ(continuation_error_text(fresh.path()), c.expected) << c.what;
    // Looks for the heading and not the error text, since the page holds that text escaped.
    const std::string page = render_submitted_page({fresh.path(), "s", false}, {}, {}, "chat");
    EXPECT_EQ(page.find("Why it stopped") != std::string::npos, c.expected.has_value()) << c.what;
  }
  // Shows the escaping on its own: the '<' of the message reaches the page as &lt; and cannot open
  // a tag.
  EXPECT_EQ(render_stop_details("a < b"), "<details><summary>Why it stopped</summary><pre>a &lt; b</pre></details>");
}

// The steps build on one folder, so their order matters: no lock file, a lock file nobody holds, a
// held lock, then a receipt.
TEST(SubmittedPageTest, TheChatLineFollowsTheHostsReceiptThenTheWaitProbe) {
  const SessionFolder session;
  const std::string not_waiting =
      "Chat is not actively waiting. Apply saves your choices; it cannot wake a stopped chat. Ask your assistant to "
      "resume this review.";
  EXPECT_EQ(chat_status_text(session.path()), not_waiting);  // never waited: no lock file

  auto lock = platform::open_lock_file(session.path() / kHostWaitLock);
  ASSERT_TRUE(lock.ok());
  // The lock file existing is not enough; only a held lock means that a chat is waiting.
  EXPECT_EQ(chat_status_text(session.path()), not_waiting);
  // The test takes the place of the waiting host here. The lock stays held until the test ends, so
  // the next check also shows that a receipt wins over a held lock.
  ASSERT_TRUE(platform::try_lock_file(lock->get(), platform::LockKind::shared).ok());
  EXPECT_EQ(chat_status_text(session.path()), "Chat is waiting for your choices. Submission returns to the active assistant.");

  session.write(kHostReceivedFile, R"({"stage":"received"})");
  EXPECT_EQ(chat_status_text(session.path()),
            "Your chat acknowledged these saved choices. Render progress is shown separately.");

  SessionFolder unprobed;  // a lock name that cannot be opened as a file
  // A directory under the lock's name makes the probe itself fail. That must read as "could not be
  // verified", distinct from the text for a chat that is known not to wait.
  fs::create_directory(unprobed.path() / kHostWaitLock);
  EXPECT_EQ(chat_status_text(unprobed.path()),
            "Chat connection could not be verified. Your saved choices remain available.");
}

// Combines a ready file, a failed file and a stored error: the heading says ready, the download
// link is there, and the reason for the stop is still shown.
TEST(SubmittedPageTest, TheWholePageOfAReadySessionThatAlsoStopped) {
  const SessionFolder session;
  session.record_stage(ProgressStage::received);
  session.record_stage(ProgressStage::failed);
  session.record_stage(ProgressStage::ready);
  session.write(kContinuationErrorFile, R"({"error":"ffmpeg said <no> & 'stop'"})");
  session.write(kHostReceivedFile, R"({"stage":"received"})");
  // The session name is a fixed string because the page prints it in the resume message, while
  // files are read from the real folder. The {0} marks only the first row, so that one shows
  // "Remove" and its times, and the second "Keep" and "Not selected". The chat line is computed by
  // the caller and passed in.
  const std::string page = render_submitted_page({session.path(), ".marlet/artifacts/audio-review-session-AbC123", false},
                                                 testing::two_page_rows(), {0}, chat_status_text(session.path()));
  EXPECT_EQ(page, kSubmittedPage);
}

TEST(SubmittedPageTest, TheDownloadLinkWaitsForReady) {
  const SessionFolder session;
  const std::string link = "<a href='/result' download>";
  // Uses auto-render, where the golden page does not, so the link is checked in both modes.
  EXPECT_EQ(render_submitted_page({session.path(), "s", true}, {}, {}, "").find(link), std::string::npos);
  // Adding the ready file is the only change between the two renderings, so the link depends on it
  // alone.
  session.record_stage(ProgressStage::ready);
  EXPECT_NE(render_submitted_page({session.path(), "s", true}, {}, {}, "").find(link), std::string::npos);
}

}  // namespace
}  // namespace zuvo
