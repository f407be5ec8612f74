// The clean-preview worker in the built engine: "--continue-review" refused beside a running
// worker and started again after one was killed mid-render, "--resume-review-ui" on pending
// and submitted sessions, and a review opened over MCP with automatic rendering, submitted
// over HTTP and rendered by the review child with the real FFmpeg.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include <gtest/gtest.h>

#include "base/json.h"
#include "platform/file_lock.h"
#include "support/artifact_listing.h"
#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/ffmpeg_standin.h"
#include "support/kadrel_process.h"
#include "support/review_child_media.h"
#include "support/review_sessions.h"
#include "support/temp_workspace.h"
#include "support/whisper_standin.h"
#include "video/review_ui/raw_http.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A clean preview renders in seconds; ASan and a loaded CI machine get room.
constexpr auto kPreviewDeadline = 150s;

// A tone-speech review in a workspace, the whisper-cli stand-in first on the engine's
// search path with a model to point at, and sessions over that review.
class CleanPreviewProcessTest : public ::testing::Test {
 protected:
  CleanPreviewProcessTest() : page_(testing::lay_out_tone_speech_review_page(workspace_.root())) {
    testing::write_whisper_standin(tools_.root());
    const fs::path model = testing::write_whisper_model(tools_.path("models"), "ggml-base.en.bin");
    // getenv gives null when PATH is unset, and building a string from null is undefined, hence
    // the fallback.
    const char* path = std::getenv("PATH");
    environment_ = {"PATH=" + tools_.root().string() + ":" + (path ? path : "/usr/bin:/bin"),
                    "MARLET_WHISPER_MODEL=" + model.string()};
  }

  fs::path artifacts() const { return workspace_.path(".marlet/artifacts"); }
  // The session string serves twice: as the argument handed to the engine and, joined to the
  // workspace root, as the folder the tests inspect.
  fs::path folder(const std::string& session) const { return workspace_.path(session); }
  // Reads the file anew on each call, so it can be polled while the process is still writing.
  std::string errors(const std::string& name) const { return testing::read_file(workspace_.path(name)); }

  // A session over the review; with `submitted`, its revision saved and submitted.
  std::string session(bool auto_render, bool submitted) {
    // revision_ is filled in only for a submitted session and stays empty otherwise. The
    // revision's file name is fixed, so a test should make one submitted session at most.
    const std::string made =
        testing::lay_out_review_session(workspace_.root(), artifacts(), {page_.files.review_path, auto_render});
    if (submitted) {
      revision_ = testing::save_tone_speech_revision(workspace_.root(), page_, "audio-review-selections-Pr0c3s.json");
      testing::submit_review_revision(folder(made), revision_);
    }
    return made;
  }

  testing::KadrelProcess start(const std::vector<std::string>& args, const std::string& stderr_name,
                               std::vector<std::string> extra = {}) {
    // Works on a copy, so the extra variables reach this one process and not those started later
    // in the same test.
    std::vector<std::string> environment = environment_;
    environment.insert(environment.end(), extra.begin(), extra.end());
    return testing::KadrelProcess(ZUVO_KADREL_PATH, workspace_.root(), args, workspace_.path(stderr_name),
                                  environment);
  }

  // Each run of the worker leaves its own review-run- folder. The names come out in the order of a
  // sorted set, which says nothing about which attempt was first.
  std::vector<std::string> attempt_names(const std::string& made) const {
    std::vector<std::string> names;
    for (const auto& name : testing::file_names(folder(made))) {
      if (name.starts_with("review-run-")) names.push_back(name);
    }
    return names;
  }

  testing::TempWorkspace workspace_;
  testing::TempWorkspace tools_;
  testing::ToneSpeechReviewPage page_;
  std::vector<std::string> environment_;
  std::string revision_;
};

// Holds a session lock as another process would.
platform::Fd hold_session_lock(const fs::path& path) {
  auto opened = platform::open_lock_file(path);
  if (!opened.ok()) throw std::runtime_error(opened.error().single_line());
  // Tries without waiting, so a lock that is already taken fails the test at once instead of
  // hanging it. A function that returns a value cannot use ASSERT, hence the exceptions.
  if (!platform::try_lock_file(opened->get(), platform::LockKind::exclusive).ok()) {
    throw std::runtime_error("the lock is taken");
  }
  // The lock lasts as long as this descriptor, so callers have to keep the result in a named
  // variable until the end of the test.
  return std::move(opened).value();
}

// Takes what follows the last colon: from "host:8123" it reads 8123. stoi stops at the first
// character that is not a digit.
std::uint16_t preview_port_of(const std::string& review_url) {
  return static_cast<std::uint16_t>(std::stoi(review_url.substr(review_url.rfind(':') + 1)));
}

// Drops the seven characters of the scheme and leaves host and port for the Host header. The URL
// has to end at the port, or a path would end up in the header.
std::string preview_host_of(const std::string& review_url) { return review_url.substr(std::string("http://").size()); }

// The result is empty when the exchange gives no response, so callers test has_value() before they
// look at the status.
std::optional<testing::RawResponse> preview_get(const std::string& review_url, const std::string& target) {
  return testing::raw_exchange(preview_port_of(review_url),
                               testing::raw_request("GET", target, {{"Host", preview_host_of(review_url)}}));
}

// The review child outlives the engine that opened it: ended with the test.
struct PreviewChildGuard {
  // The test for a positive number matters: kill with 0 signals the caller's whole process group,
  // and with -1 every process it may signal.
  pid_t pid = -1;
  ~PreviewChildGuard() {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
};

// Ready lines follow the preparation milestones.
Json ready_line_of(testing::KadrelProcess& child, const std::string& diagnostics_path) {
  // Each line of output has to be a JSON value of its own. The loop skips those without a
  // review_url and ends when the child has no more lines.
  while (const auto line = child.line()) {
    const Json value = Json::parse(*line);
    if (value.contains("review_url")) return value;
  }
  ADD_FAILURE() << "no ready line; " << testing::read_file(diagnostics_path);
  return Json::object();
}

// The lock held here plays the part of the first worker. The refused one must exit with 1 and
// leave no failure files, because the outcome belongs to the worker that holds the lock.
TEST_F(CleanPreviewProcessTest, ASecondWorkerIsRefusedAndNotRecorded) {
  const std::string made = session(true, true);
  const platform::Fd held = hold_session_lock(folder(made) / "continuation.lock");
  auto worker = start({"--continue-review", made}, "worker.err");
  EXPECT_EQ(worker.wait(), 1);
  // The newline right after the message shows that this line carries the outermost error alone,
  // without the system error behind it.
  EXPECT_NE(errors("worker.err").find("Error: continuation already running\n"), std::string::npos)
      << errors("worker.err");
  EXPECT_FALSE(fs::exists(folder(made) / "failed.json"));
  EXPECT_FALSE(fs::exists(folder(made) / "continuation-error.json"));
}

TEST_F(CleanPreviewProcessTest, AWorkerKilledMidRenderSucceedsWhenStartedAgain) {
  // The FFmpeg stand-in forwards every run, but in the first worker the master render hangs.
  testing::write_ffmpeg_standin(tools_.root(), testing::FfmpegStandin{.run_selector = "-master.mov"});
  // The session is made once and used by both workers, so the second has to cope with whatever the
  // first left in the folder.
  const std::string made = session(true, true);
  {
    auto first = start({"--continue-review", made}, "first.err", {"ZUVO_STANDIN_RUN=hangs"});
    // The kill waits for validating.json, which shows that the worker has taken up the session and
    // is past its start. Killing on a timer could strike before any work was done.
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(folder(made) / "validating.json"); }, kPreviewDeadline))
        << errors("first.err");
    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
  }
  // The hung render is the stand-in's own sleep: end it too.
  for (const int pid : testing::standin_pids(tools_.root(), "run")) {
    if (!testing::process_has_ended(pid)) ::kill(pid, SIGKILL);
  }

  // Nothing is cleaned up in between: the killed worker's lock went with its descriptors, and its
  // files must not stand in the way.
  auto second = start({"--continue-review", made}, "second.err");
  EXPECT_EQ(second.wait(), 0) << errors("second.err");
  const auto attempts = attempt_names(made);
  // A restart makes a new attempt and keeps the killed one's folder, hence two.
  ASSERT_EQ(attempts.size(), 2u);
  const Json ready = Json::parse(testing::read_file(folder(made) / "ready.json"));
  const std::string published = ready["output_path"];
  // The attempt that published is the one with a timing record.
  const std::string& finished = fs::exists(folder(made) / attempts[0] / "timing.json") ? attempts[0] : attempts[1];
  // With two attempts, the one that did not finish is the killed one. Sorted names cannot tell
  // them apart, so the timing record decides.
  const std::string& killed = finished == attempts[0] ? attempts[1] : attempts[0];
  EXPECT_EQ(published, ".marlet/artifacts/" + finished + "-clean-review.mp4");
  EXPECT_TRUE(fs::is_regular_file(artifacts() / (finished + "-master.mov")));
  EXPECT_GT(fs::file_size(workspace_.path(published)), 0u);
  // The killed attempt still holds its request and nothing else, so none of its results can be
  // mistaken for finished ones.
  EXPECT_EQ(testing::file_names(folder(made) / killed), (std::set<std::string>{"request.json"}));
  const Json timing = Json::parse(testing::read_file(folder(made) / finished / "timing.json"));
  EXPECT_EQ(timing["passed"], true);
  EXPECT_EQ(Json::parse(testing::read_file(folder(made) / finished / "render.json"))["speech_validation"],
            "human_selections_applied; retained_audio_passed");
}

// The flag asks for automatic rendering, but the session has no submitted revision. The refusal
// has to come before the authorisation is written, or a later worker could act on a review nobody
// finished.
TEST_F(CleanPreviewProcessTest, ResumingAPendingReviewFailsWithoutAuthorising) {
  const std::string made = session(false, false);
  auto resumed = start({"--resume-review-ui", made, page_.files.presentation_path, "--auto-render"}, "resume.err");
  EXPECT_EQ(resumed.wait(), 1);
  EXPECT_NE(errors("resume.err").find("Error: review not submitted\n"), std::string::npos) << errors("resume.err");
  EXPECT_FALSE(fs::exists(folder(made) / "clean-preview-authorized.json"));
}

TEST_F(CleanPreviewProcessTest, ResumingWithAutoRenderAuthorisesServesAndStartsTheWorker) {
  // The session is laid out without automatic rendering, so the authorisation checked below can
  // come only from the flag.
  const std::string made = session(false, true);
  // The worker the resumed child starts finds this lock taken and says so.
  const platform::Fd held = hold_session_lock(folder(made) / "continuation.lock");
  auto resumed = start({"--resume-review-ui", made, page_.files.presentation_path, "--auto-render"}, "resume.err");
  const Json ready = ready_line_of(resumed, workspace_.path("resume.err"));
  ASSERT_EQ(ready["session_path"], made) << ready.dump();
  // Compared byte for byte: the file names the submitted revision and the scope, without spaces or
  // a final newline.
  EXPECT_EQ(testing::read_file(folder(made) / "clean-preview-authorized.json"),
            R"({"review_path":")" + revision_ + R"(","scope":"validated_clean_preview"})");

  // The page has to be served even though the worker cannot get its lock.
  const auto page = preview_get(ready["review_url"], "/");
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->status, 200);
  char range[64];
  // Builds the range as the page shows it, with three decimals and an en dash: 1.25 and 2.5 give
  // "1.250–2.500 s". Finding it next to "Remove" shows that the page presents the submitted
  // selection.
  std::snprintf(range, sizeof range, "%.3f–%.3f s", page_.selection_start_seconds, page_.selection_end_seconds);
  EXPECT_NE(page->body.find(std::string(range) + "</small></div><span>Remove</span>"), std::string::npos)
      << page->body;
  // The worker runs beside the page server, so its message may arrive after the ready line and has
  // to be polled for. It is found in the same error file as the resumed child's own output.
  EXPECT_TRUE(testing::eventually([&] {
    // The whole chain: the busy lock's system error follows.
    return errors("resume.err").find("Zuvo review continuation: continuation already running: ") != std::string::npos;
  })) << errors("resume.err");
}

TEST_F(CleanPreviewProcessTest, ResumingKeepsAnAuthorisationAlreadyGiven) {
  const std::string made = session(false, true);
  // Bytes the engine would never write: any rewrite shows.
  const std::string earlier = "{\"review_path\": \"" + revision_ + "\", \"scope\": \"validated_clean_preview\"}\n";
  // Written before the child starts, with the same meaning as the engine's own text but different
  // spacing, so that a rewrite with equal values would still be noticed.
  testing::write_file(folder(made) / "clean-preview-authorized.json", earlier);
  const platform::Fd held = hold_session_lock(folder(made) / "continuation.lock");
  auto resumed = start({"--resume-review-ui", made, page_.files.presentation_path, "--auto-render"}, "resume.err");
  const Json ready = ready_line_of(resumed, workspace_.path("resume.err"));
  ASSERT_EQ(ready["session_path"], made) << ready.dump();
  // The authorisation on disk alone starts the worker, which finds the lock taken.
  EXPECT_TRUE(testing::eventually([&] {
    return errors("resume.err").find("Zuvo review continuation: continuation already running: ") != std::string::npos;
  })) << errors("resume.err");
  // Read after the worker has reported, by which time the child is past the point where it would
  // have written an authorisation.
  EXPECT_EQ(testing::read_file(folder(made) / "clean-preview-authorized.json"), earlier);
}

// Follows one review through three processes: the engine opens it and answers the tool calls, the
// review child serves the page and takes the form, and a worker renders. They meet in the session
// folder, which the test reads as well.
TEST_F(CleanPreviewProcessTest, AnAutoRenderReviewIsRenderedByTheReviewChild) {
  const Json arguments = {
      {"auto_render", true},
      {"review_path", page_.files.review_path},
      {"presentation_path", page_.files.presentation_path},
      {"trigger", {{"kind", "explicit_manual"}, {"user_request", "let me cut the long pause myself"}}},
      {"triage", Json::array({{{"event_id", "ev-1"},
                               {"disposition", "user_requested_review"},
                               {"acoustic_evidence", "a second of room tone"},
                               {"rationale", "between two sentences"}}})}};
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace_.root(), environment_);
  engine.initialize();
  engine.send(testing::EngineSession::tool_call(1, "video_open_audio_review", arguments));
  const Json opened = engine.receive_json();
  // A missing isError counts as an error here, so a reply of an unexpected shape stops the test
  // before its content is used.
  ASSERT_FALSE(opened["result"].value("isError", true)) << opened.dump();
  // The tool's answer is JSON carried as text inside the reply, so it needs a second parse.
  const Json ready = Json::parse(opened["result"]["content"][0]["text"].get<std::string>());
  // Set up as soon as the process number is known, so the child is ended even when a later ASSERT
  // leaves the test early.
  const PreviewChildGuard child{ready["process_id"].get<pid_t>()};
  const std::string made = ready["session_path"];
  const std::string url = ready["review_url"];

  const auto page = preview_get(url, "/");
  ASSERT_TRUE(page.has_value());
  std::smatch token;
  // The form needs the token from the page. The match points into page->body, so page has to
  // outlive the use of token.
  ASSERT_TRUE(std::regex_search(page->body, token, std::regex("name='token' value='([0-9a-f]{64})'")));
  // Form positions are whole milliseconds from the start of the sample: with the sample at 2.0 s,
  // a time of 3.25 s becomes 1250. Rounding keeps a product such as 1249.9999 from being cut to
  // 1249.
  const auto handle = [&](double seconds) {
    return std::to_string(std::lround((seconds - page_.sample_start_seconds) * 1000));
  };
  // Sends the handles where the selection already lies, so the submitted cut is the one the page
  // proposed.
  const std::string form = "token=" + token[1].str() + "&remove=0&start_0=" + handle(page_.selection_start_seconds) +
                           "&end_0=" + handle(page_.selection_end_seconds);
  // The header block and the body are joined by hand, so Content-Length has to be the exact byte
  // count of the form.
  const auto posted = testing::raw_exchange(
      preview_port_of(url), testing::raw_request("POST", "/",
                                                 {{"Host", preview_host_of(url)},
                                                  {"Content-Type", "application/x-www-form-urlencoded"},
                                                  {"Content-Length", std::to_string(form.size())}}) +
                                form);
  ASSERT_TRUE(posted.has_value());
  // An accepted form is answered with a redirect; for any other status the body is printed to show
  // why.
  ASSERT_EQ(posted->status, 303) << posted->body;

  // The form went to the review child, not to the engine, so this call shows that the engine
  // learns of the submission through the session.
  engine.send(testing::EngineSession::tool_call(2, "video_wait_audio_review", {{"session_path", made}}));
  const Json waited = Json::parse(engine.receive_json()["result"]["content"][0]["text"].get<std::string>());
  ASSERT_EQ(waited["status"], "submitted") << waited.dump();
  // Tells the client that the local worker does the rendering, so the client has no render of its
  // own to start. The receipt below has to say the same.
  EXPECT_EQ(waited["execution_owner"], "local_clean_preview_worker");
  // Passes back the review_path that the wait returned, so the receipt is for the revision just
  // submitted.
  engine.send(testing::EngineSession::tool_call(
      3, "video_acknowledge_audio_review",
      {{"session_path", made}, {"review_path", waited["review_path"]}, {"stage", "received"}}));
  const Json receipt = Json::parse(engine.receive_json()["result"]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(receipt["execution_owner"], "local_clean_preview_worker") << receipt.dump();
  EXPECT_EQ(receipt["status"], "received");

  // Waits for either outcome, so a failed render ends the wait at once and its failure file is
  // printed, instead of the whole deadline running out.
  ASSERT_TRUE(testing::eventually(
      [&] { return fs::exists(folder(made) / "ready.json") || fs::exists(folder(made) / "failed.json"); },
      kPreviewDeadline));
  ASSERT_TRUE(fs::exists(folder(made) / "ready.json")) << testing::read_file(folder(made) / "failed.json");
  const std::string published = Json::parse(testing::read_file(folder(made) / "ready.json"))["output_path"];
  const auto attempts = attempt_names(made);
  // One attempt shows that neither the wait nor the acknowledgement started a second render.
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(published, ".marlet/artifacts/" + attempts[0] + "-clean-review.mp4");
  // The child that took the form is still serving and hands out the finished file, compared below
  // byte for byte with the published one.
  const auto download = preview_get(url, "/result");
  ASSERT_TRUE(download.has_value());
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, testing::read_file(workspace_.path(published)));

  // The end of its input is the engine's signal to finish, and it must do so with 0. The review
  // child lives on until the guard ends it.
  engine.close_input();
  EXPECT_EQ(engine.wait_for_exit(), 0);
}

}  // namespace
}  // namespace zuvo
