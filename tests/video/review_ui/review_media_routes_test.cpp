// Audition samples by byte range, the shared limit of 16 streamed responses, and the
// result download, over raw HTTP against a server in this process.
#include "support/media_fixtures.h"
#include "support/review_sessions.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/review_server_fixture.h"

namespace zuvo::testing {
namespace {

// A refused sample carries just these two headers, without the fixed ones. The refused download
// does carry the fixed ones, so the two need separate expectations.
const std::vector<std::string> kBusyAudioHeaders = {"Content-Type", "Content-Length"};

TEST_F(ReviewServerTest, AudioSamplesWholeAndByRange) {
  start();
  // Sample 0 is 1,000 bytes long, so its last valid position is 999. Sample 1 is empty, and index
  // 3 is already past the last sample.
  const std::string first = small_sample(0);
  struct Case {
    std::string target;
    std::optional<std::string> range;
    int status;
    std::string body;
    std::optional<std::string> content_range;
  };
  // Both ends of a range count: "bytes=10-12" is three bytes. An end past the sample is cut back,
  // so 990-4000 yields the ten bytes 990-999. A start at 1000 gives 416, as do a suffix, a list of
  // ranges and a capitalised unit. The empty sample answers 200 when asked for whole, but has no
  // byte that a range could name. In the path a leading "+" is accepted, while a sign of "-",
  // trailing characters, a query or a number too large to hold give 404.
  const std::vector<Case> cases = {
      {"/audio/0", std::nullopt, 200, first, std::nullopt},
      {"/audio/0", "bytes=0-0", 206, first.substr(0, 1), "bytes 0-0/1000"},
      {"/audio/0", "bytes=5-", 206, first.substr(5), "bytes 5-999/1000"},
      {"/audio/0", "bytes=990-4000", 206, first.substr(990), "bytes 990-999/1000"},
      {"/audio/+0", "bytes=10-12", 206, first.substr(10, 3), "bytes 10-12/1000"},
      {"/audio/0", "bytes=-500", 416, "", "bytes */1000"},
      {"/audio/0", "bytes=0-1,4-5", 416, "", "bytes */1000"},
      {"/audio/0", "Bytes=0-1", 416, "", "bytes */1000"},
      {"/audio/0", "bytes=1000-", 416, "", "bytes */1000"},
      {"/audio/1", std::nullopt, 200, "", std::nullopt},
      {"/audio/1", "bytes=0-", 416, "", "bytes */0"},
      {"/audio/+1", "bytes=0-0", 416, "", "bytes */0"},
      {"/audio/-1", std::nullopt, 404, "Unknown preview", std::nullopt},
      {"/audio/", std::nullopt, 404, "Unknown preview", std::nullopt},
      {"/audio/1a", std::nullopt, 404, "Unknown preview", std::nullopt},
      {"/audio/3", std::nullopt, 404, "Unknown preview", std::nullopt},
      {"/audio/0?x=1", std::nullopt, 404, "Unknown preview", std::nullopt},
      {"/audio/99999999999999999999", std::nullopt, 404, "Unknown preview", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string what = c.target + " " + c.range.value_or("whole");
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent in lower case here and as "Range" in a later test: the header's name is matched without
    // regard to case, unlike the "bytes" unit in its value.
    if (c.range) headers.emplace_back("range", *c.range);
    const auto answer = get(c.target, headers);
    ASSERT_TRUE(answer) << what;
    EXPECT_EQ(answer->status, c.status) << what;
    EXPECT_EQ(answer->body, c.body) << what;
    EXPECT_EQ(answer->header("Content-Range"), c.content_range) << what;
    std::vector<std::string> names = kFixedHeaderNames;
    // The order matters, since the names are compared as a list. A 206 has Content-Range before
    // Accept-Ranges, a 416 has Content-Range alone, and a 404 has neither.
    if (c.status == 206) names.push_back("Content-Range");
    if (c.status == 200 || c.status == 206) names.push_back("Accept-Ranges");
    if (c.status == 416) names.push_back("Content-Range");
    names.push_back("Content-Length");
    EXPECT_EQ(answer->header_names(), names) << what;
    if (c.status == 200 || c.status == 206) {
      // Among the targets that succeed only sample 1 ends in "1", and it is the MPEG one. The
      // others are WAV.
      EXPECT_EQ(answer->header("Content-Type"), c.target.ends_with("1") ? "audio/mpeg" : "audio/wav") << what;
      EXPECT_EQ(answer->header("Accept-Ranges"), "bytes") << what;
    } else {
      EXPECT_EQ(answer->header("Content-Type"), "text/plain") << what;
    }
  }
  // Samples are written by response threads of their own, with the small stack.
  const auto names = starter_.names();
  // Without this check the loop below would pass even if no response thread had been started.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) EXPECT_EQ(name, "zuvo-audition-response");
}

// The review's ready.json reporting `output_path`; none writes a record without one.
void report_ready(const std::filesystem::path& session_folder, std::optional<std::string> output_path) {
  // A failed ASSERT here leaves only this helper. The calling test carries on and then fails at
  // its next check on /result.
  ASSERT_TRUE(write_progress_record(session_folder / "ready.json",
                                    ProgressArgs{"s", ".marlet/artifacts/rev.json", ProgressStage::ready,
                                                 std::move(output_path)})
                  .ok());
}

TEST_F(ReviewServerTest, ResultDownloadOnlyOnceAValidVideoIsReady) {
  const std::string session =
      lay_out_review_session(workspace_.root(), context().artifacts_dir, {".marlet/artifacts/take.json"});
  const auto folder = workspace_.path(session);
  // The server is started once, and the files change underneath it. The answers below therefore
  // show that readiness is judged at each request and not just at startup.
  start({.resume_session = folder});
  // All refusals share one status and text, so the reason is passed in as a label to tell failures
  // apart.
  const auto expect_missing = [&](const std::string& what) {
    const auto answer = get("/result");
    ASSERT_TRUE(answer) << what;
    EXPECT_EQ(answer->status, 404) << what;
    EXPECT_EQ(answer->body, "No completed video available") << what;
  };
  expect_missing("before ready.json");
  report_ready(folder, std::nullopt);
  expect_missing("ready without output_path");

  const auto artifacts = context().artifacts_dir;
  write_file(artifacts / "empty.mp4", "");
  // Has content, so that being empty, as with empty.mp4, cannot be the reason it is refused.
  write_file(workspace_.path("media/outside.mp4"), "not empty");
  // Uses the same media kind as the clean.mp4 accepted at the end, so that kind of media alone is
  // not enough to be served.
  copy_media_fixture(Media::video_with_audio, artifacts, "result.mkv");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"an empty file", ".marlet/artifacts/empty.mp4"},
      {"a file outside the artifacts", "media/outside.mp4"},
      {"a Matroska file", ".marlet/artifacts/result.mkv"},
      {"a missing file", ".marlet/artifacts/gone.mp4"},
  };
  for (const auto& [what, path] : refused) {
    // Each case starts without a record, so the answer can only rest on the one written next.
    std::filesystem::remove(folder / "ready.json");
    report_ready(folder, path);
    expect_missing(what);
  }

  const auto video = copy_media_fixture(Media::video_with_audio, artifacts, "clean.mp4");
  std::filesystem::remove(folder / "ready.json");
  report_ready(folder, ".marlet/artifacts/clean.mp4");
  const auto answer = get("/result");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // Unlike the other answers, a download carries neither the fixed headers nor a Content-Type.
  EXPECT_EQ(answer->header_names(), (std::vector<std::string>{"Content-Disposition", "Content-Length"}));
  EXPECT_EQ(answer->header("Content-Disposition"), "attachment");
  EXPECT_EQ(answer->body, read_file(video));
  // The download has the newest thread, so its name is last in the list.
  EXPECT_EQ(starter_.names().back(), "zuvo-result-download");
}

TEST_F(ReviewServerTest, SixteenStreamedResponsesAtMost) {
  const std::string session =
      lay_out_review_session(workspace_.root(), context().artifacts_dir, {".marlet/artifacts/take.json"});
  copy_media_fixture(Media::video_with_audio, context().artifacts_dir, "clean.mp4");
  report_ready(workspace_.path(session), ".marlet/artifacts/clean.mp4");
  start({.resume_session = workspace_.path(session)});

  // Parked threads count as started but do not finish, which holds their slots for as long as the
  // test needs.
  starter_.set_mode(ControlledStarter::Mode::park);
  std::vector<std::unique_ptr<RawHttpConnection>> waiting;
  // Fifteen samples and the download below fill all 16 slots. The connections are kept in the list
  // so that they stay open while their responses are parked.
  for (int i = 0; i < 15; ++i) {
    waiting.push_back(std::make_unique<RawHttpConnection>(port_));
    waiting.back()->send(request("GET", "/audio/0"));
  }
  // The download shares the limit with the samples.
  waiting.push_back(std::make_unique<RawHttpConnection>(port_));
  waiting.back()->send(request("GET", "/result"));
  // Sending returns before the server has acted, so wait until all 16 requests have reached the
  // starter.
  ASSERT_TRUE(eventually([&] { return starter_.parked() == 16; }));
  EXPECT_EQ(active_response_count(), 16u);

  // A valid request for an existing sample. The same one gives 206 further down once a slot is
  // free, so only the limit can be the reason for this 503.
  const auto busy_audio = get("/audio/2", {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(busy_audio);
  EXPECT_EQ(busy_audio->status, 503);
  EXPECT_EQ(busy_audio->header_names(), kBusyAudioHeaders);
  EXPECT_EQ(busy_audio->header("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(busy_audio->body, "Too many active audio downloads; close an unused player and retry");

  const auto busy_result = get("/result");
  ASSERT_TRUE(busy_result);
  EXPECT_EQ(busy_result->status, 503);
  std::vector<std::string> fixed_then_length = kFixedHeaderNames;
  fixed_then_length.push_back("Content-Length");
  EXPECT_EQ(busy_result->header_names(), fixed_then_length);
  EXPECT_EQ(busy_result->body, "Too many active downloads; retry shortly");
  // Answers that are not streamed still go out.
  EXPECT_EQ(get("/audio/7")->status, 404);
  EXPECT_EQ(get("/")->status, 200);
  // The refused requests and the unstreamed answers did not start a thread.
  EXPECT_EQ(starter_.parked(), 16u);

  // One finished thread frees one slot, and the next sample is served.
  starter_.release_one();
  // The slot is given back when the thread finishes, some time after the release, so the count has
  // to be polled.
  ASSERT_TRUE(eventually([] { return active_response_count() == 15; }));
  // Must come before the next request. In park mode that response would take the free slot and
  // wait, and get() would have no answer to return.
  starter_.set_mode(ControlledStarter::Mode::run);
  const auto served = get("/audio/2", {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 206);
  starter_.release_all();
  // Parked responses are delayed, not lost: each waiting client, the download included, still gets
  // an answer.
  for (auto& connection : waiting) EXPECT_TRUE(connection->receive());
  // The count does not belong to the fixture object, so let it return to zero before the next test
  // relies on it.
  EXPECT_TRUE(eventually([] { return active_response_count() == 0; }));
}

TEST_F(ReviewServerTest, AnAudioThreadThatCannotStartDropsOnlyItsRequest) {
  start();
  starter_.set_mode(ControlledStarter::Mode::fail);
  ::testing::internal::CaptureStderr();
  RawHttpConnection dropped(port_);
  dropped.send(request("GET", "/audio/0"));
  // Wait for the close before ending the capture, so that the message about the dropped request
  // has been written by then.
  const bool closed = dropped.closed_by_server();
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(dropped.receive(std::chrono::milliseconds(0)));
  EXPECT_NE(diagnostics.find("Zuvo could not start an audio response: Resource temporarily unavailable"),
            std::string::npos)
      << diagnostics;
  // The failed start must give its slot back, or each such failure would lower the limit for good.
  EXPECT_EQ(active_response_count(), 0u);
  starter_.set_mode(ControlledStarter::Mode::run);
  // The server is still running and serves the same sample on a new connection.
  EXPECT_EQ(get("/audio/0")->status, 200);
}

TEST_F(ReviewServerTest, AResultThreadThatCannotStartEndsTheServer) {
  const std::string session =
      lay_out_review_session(workspace_.root(), context().artifacts_dir, {".marlet/artifacts/take.json"});
  copy_media_fixture(Media::video_with_audio, context().artifacts_dir, "clean.mp4");
  report_ready(workspace_.path(session), ".marlet/artifacts/clean.mp4");
  // The session is already ready and its video valid, so the request gets as far as starting the
  // download thread.
  start({.resume_session = workspace_.path(session)});
  starter_.set_mode(ControlledStarter::Mode::fail);
  RawHttpConnection download(port_);
  download.send(request("GET", "/result"));
  EXPECT_TRUE(download.closed_by_server());
  // A sample that cannot start costs just its own request, but here the failure is returned as the
  // server's outcome and ends the run.
  ASSERT_TRUE(eventually([&] { return ended(); }));
  ASSERT_FALSE(outcome().ok());
  EXPECT_EQ(outcome().error().message(), "cannot start the result download");
  // The slot is released on this path as well, although the server is stopping.
  EXPECT_EQ(active_response_count(), 0u);
}

}  // namespace
}  // namespace zuvo::testing
