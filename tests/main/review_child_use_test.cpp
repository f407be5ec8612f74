// The engine's review child as people use it, over real HTTP on 127.0.0.1: a client that
// stops reading holds nobody else up, a review of 100 stereo samples opens, touching
// selections save, a form of any declared size past the limit is answered, and a child
// ended by a stop signal leaves nothing in its temporary folder.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "base/json.h"
#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/ffmpeg_standin.h"
#include "support/kadrel_process.h"
#include "support/review_child_media.h"
#include "support/temp_workspace.h"
#include "video/review_ui/raw_http.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A review child over `workspace` with a temporary folder of its own ("tmp"), started with
// `args` ("--review-ui" and the rest) and `environment`; ready() reads up to its ready line.
class ReviewChild {
 public:
  ReviewChild(const testing::TempWorkspace& workspace, const std::vector<std::string>& args,
              std::vector<std::string> environment = {})
      : workspace_(workspace), temp_(make_private_folder(workspace.path("tmp"))) {
    environment.push_back("TMPDIR=" + temp_.string());
    process_.emplace(ZUVO_KADREL_PATH, workspace.root(), args, workspace.path("child.err"), environment);
  }

  // The milestones' count, once the ready line has come.
  std::size_t ready() {
    std::size_t milestones = 0;
    while (auto line = process_->line()) {
      const Json message = Json::parse(*line);
      if (message.contains("preparation")) {
        ++milestones;
        continue;
      }
      ready_ = message;
      const std::string url = message.at("review_url");
      host_ = url.substr(std::string("http://").size());
      port_ = static_cast<std::uint16_t>(std::stoi(host_.substr(host_.find(':') + 1)));
      return milestones;
    }
    ADD_FAILURE() << "no ready line: " << diagnostics();
    return milestones;
  }

  std::string request(std::string_view method, std::string_view target,
                      std::vector<std::pair<std::string, std::string>> headers = {}) const {
    headers.insert(headers.begin(), {"Host", host_});
    return testing::raw_request(method, target, headers);
  }
  std::optional<testing::RawResponse> get(std::string_view target,
                                          std::vector<std::pair<std::string, std::string>> headers = {}) const {
    return testing::raw_exchange(port_, request("GET", target, std::move(headers)));
  }
  // The form token of the page as it is served now.
  std::string form_token() const {
    const auto page = get("/");
    std::smatch token;
    if (!page || !std::regex_search(page->body, token, std::regex("name='token' value='([0-9a-f]{64})'"))) return "";
    return token[1].str();
  }
  std::string form_request(std::string_view body) const {
    return request("POST", "/", {{"Content-Type", std::string(kFormType)}, {"Content-Length", std::to_string(body.size())}}) +
           std::string(body);
  }

  std::optional<std::string> line(std::chrono::milliseconds deadline = 120s) { return process_->line(deadline); }
  pid_t pid() const { return process_->pid(); }
  int wait() { return process_->wait(); }
  std::uint16_t port() const { return port_; }
  const Json& ready_line() const { return ready_; }
  const fs::path& temp_folder() const { return temp_; }
  std::string diagnostics() const { return testing::read_file(workspace_.path("child.err")); }

 private:
  static fs::path make_private_folder(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
  }

  const testing::TempWorkspace& workspace_;
  fs::path temp_;
  std::optional<testing::KadrelProcess> process_;
  Json ready_;
  std::string host_;
  std::uint16_t port_ = 0;
};

TEST(ReviewChildUseTest, AClientThatNeverReadsHoldsNobodyElseUp) {
  testing::TempWorkspace workspace;
  const auto files = testing::lay_out_review_page(workspace.root());
  ReviewChild child(workspace, {"--review-ui", files.review_path, files.presentation_path, "--handoff"});
  child.ready();

  // 600 fonts asked for at once on a connection that reads nothing of them.
  testing::RawHttpConnection stalled(child.port(), 4096);
  std::string pipelined;
  for (int i = 0; i < 600; ++i) pipelined += child.request("GET", "/fonts/dm-sans-regular.ttf");
  stalled.send(pipelined);

  // Meanwhile a browser loads the page and submits; each answer comes within the raw
  // client's deadline, well before a stalled write would be given up.
  testing::RawHttpConnection browser(child.port());
  browser.send(child.request("GET", "/"));
  const auto page = browser.receive();
  ASSERT_TRUE(page.has_value()) << child.diagnostics();
  ASSERT_EQ(page->status, 200);
  std::smatch token;
  ASSERT_TRUE(std::regex_search(page->body, token, std::regex("name='token' value='([0-9a-f]{64})'")));
  browser.send(child.form_request("token=" + token[1].str() + "&remove=0&start_0=1100&end_0=1400"));
  const auto saved = browser.receive();
  ASSERT_TRUE(saved.has_value()) << child.diagnostics();
  EXPECT_EQ(saved->status, 303) << saved->body;
  EXPECT_TRUE(fs::is_regular_file(workspace.path(child.ready_line()["session_path"].get<std::string>()) /
                                  "submitted.json"));
}

// 100 rows of 3 s stereo 48 kHz 24-bit samples, as the review tool cuts them: 86,400,000
// bytes of sound in all. The rows share one sample file, so the child decodes it once;
// each row still counts as a sample of its own.
TEST(ReviewChildUseTest, AReviewOfAHundredStereoSamplesOpens) {
  testing::TempWorkspace workspace;
  std::vector<testing::ReviewPageEvent> events;
  for (int i = 0; i < 100; ++i) {
    const double start = 0.1 + 0.11 * i;
    events.push_back({start, start + 0.05, "breath", std::clamp(start - 1, 0.0, 9.0)});
  }
  const auto files = testing::lay_out_review_events(workspace.root(), events, testing::stereo_audition_sample(),
                                                    testing::ReviewSampleFiles::one_for_all);
  ReviewChild child(workspace, {"--review-ui", files.review_path, files.presentation_path});
  // "checking_sources", one "sample_waveform", "overview_waveform", "starting_server".
  EXPECT_EQ(child.ready(), 4u);

  const auto page = child.get("/");
  ASSERT_TRUE(page.has_value()) << child.diagnostics();
  EXPECT_NE(page->body.find("100 sounds to review"), std::string::npos) << page->status << " " << page->body.size();
  const std::string last_sample = testing::read_file(workspace.path(".marlet/artifacts/take-sample.wav"));
  const auto whole = child.get("/audio/99");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->status, 200);
  EXPECT_TRUE(whole->body == last_sample) << whole->body.size() << " bytes of " << last_sample.size();
  const auto part = child.get("/audio/99", {{"Range", "bytes=100000-199999"}});
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->status, 206);
  EXPECT_TRUE(part->body == last_sample.substr(100000, 100000));
}

// A limit that still refuses a review is the child's to find; the open tool answers with
// the child's own reason, not only with its early end.
TEST(ReviewChildUseTest, TheOpenToolAnswersWithTheChildsReason) {
  testing::TempWorkspace workspace;
  const auto files = testing::lay_out_review_page(workspace.root());
  fs::resize_file(workspace.path(".marlet/artifacts/take-ev-2.wav"), 8'000'001);
  Json triage = Json::array();
  for (const std::string event : {"ev-1", "ev-2"}) {
    triage.push_back({{"event_id", event},
                      {"disposition", "needs_human_review"},
                      {"acoustic_evidence", "soft intake"},
                      {"rationale", "between two phrases"}});
  }
  const Json arguments = {{"review_path", files.review_path},
                          {"presentation_path", files.presentation_path},
                          {"trigger", {{"kind", "explicit_manual"}, {"user_request", "let me hear the breaths"}}},
                          {"triage", triage}};
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();
  engine.send(testing::EngineSession::tool_call(1, "video_open_audio_review", arguments));
  const Json answer = engine.receive_json();
  ASSERT_TRUE(answer["result"].value("isError", false)) << answer.dump();
  EXPECT_EQ(answer["result"]["content"][0]["text"],
            "preview must be a bounded workspace artifact. Correct the input and retry.");
  engine.close_input();
  EXPECT_EQ(engine.wait_for_exit(), 0);
}

TEST(ReviewChildUseTest, AStoppedChildLeavesNothingInItsTemporaryFolder) {
  for (const int signal : {SIGTERM, SIGINT}) {
    testing::TempWorkspace workspace;
    const auto files = testing::lay_out_review_page(workspace.root());
    ReviewChild child(workspace, {"--review-ui", files.review_path, files.presentation_path, "--handoff"});
    child.ready();
    // The overview's decoded sound went once its waveform was read.
    EXPECT_TRUE(entries_of(child.temp_folder()).empty()) << signal;
    const auto page = child.get("/");
    ASSERT_TRUE(page.has_value()) << signal;
    ASSERT_EQ(::kill(child.pid(), signal), 0);
    ASSERT_TRUE(testing::eventually([&] { return testing::process_has_ended(child.pid()); })) << signal;
    EXPECT_EQ(child.wait(), 0) << signal << ": " << child.diagnostics();
    EXPECT_TRUE(entries_of(child.temp_folder()).empty()) << signal;
  }
}

// A stop while FFmpeg decodes the overview into its temporary file: the run is ended and
// the file removed. The FFmpeg on the child's search path decodes samples as FFmpeg does
// and never finishes an overview (the only run padded with "apad").
TEST(ReviewChildUseTest, AChildStoppedWhilePreparingRemovesItsTemporaryFile) {
  testing::TempWorkspace workspace;
  const auto files = testing::lay_out_review_page(workspace.root());
  testing::write_ffmpeg_standin(workspace.path("tools"),
                                {.run = testing::StandinProbe::hangs, .run_selector = "apad"});
  ReviewChild child(workspace, {"--review-ui", files.review_path, files.presentation_path},
                    {"PATH=" + workspace.path("tools").string() + ":" + std::getenv("PATH")});
  ASSERT_TRUE(testing::eventually([&] { return entries_of(child.temp_folder()).size() == 1; }, 120s))
      << child.diagnostics();
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  ASSERT_TRUE(testing::eventually([&] { return testing::process_has_ended(child.pid()); })) << child.diagnostics();
  EXPECT_EQ(child.wait(), 0) << child.diagnostics();
  EXPECT_TRUE(entries_of(child.temp_folder()).empty());
}

TEST(ReviewChildUseTest, SelectionsMeetOnTheMillisecondsThePageSends) {
  testing::TempWorkspace workspace;
  // Two samples starting at 2.6400000000000006 s and 2.92 s: 1660 ms into the first and
  // 1380 ms into the second are one instant, which floating point puts apart.
  const auto files = testing::lay_out_review_events(
      workspace.root(), {{3, 3.5, "soft intake", 2.6400000000000006}, {4.5, 5, "breath", 2.92}},
      testing::review_source_sample("review-child-3s.wav", "3", "pcm_s16le"));
  ReviewChild child(workspace, {"--review-ui", files.review_path, files.presentation_path});
  child.ready();
  const struct {
    const char* what;
    int first_end_ms;
    int status;
    std::string body;
  } cases[] = {
      {"one millisecond into each other", 1661, 409,
       "Selections not saved: selected sound ranges overlap; adjust the handles before saving. Return to the review "
       "page and reload."},
      {"touching", 1660, 303, ""},
  };
  for (const auto& c : cases) {
    const std::string form = "token=" + child.form_token() + "&remove=0&start_0=1000&end_0=" +
                             std::to_string(c.first_end_ms) + "&remove=1&start_1=1380&end_1=2000";
    const auto answer = testing::raw_exchange(child.port(), child.form_request(form));
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    EXPECT_EQ(answer->body, c.body) << c.what;
  }
  // Printed before the touching selections were answered.
  const auto saved = child.line();
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->starts_with(R"({"saved_review":".marlet/artifacts/audio-review-selections-)")) << *saved;
}

TEST(ReviewChildUseTest, AFormLongerThanTheLimitIsAnsweredWhateverItsDeclaredSize) {
  testing::TempWorkspace workspace;
  const auto files = testing::lay_out_review_page(workspace.root());
  ReviewChild child(workspace, {"--review-ui", files.review_path, files.presentation_path});
  child.ready();
  const struct {
    std::string length;
    // Sent right after the head, as a browser sends it without waiting for an answer.
    std::size_t body_bytes;
  } cases[] = {{"16385", 0}, {"2000000", 0}, {"2000000", 2'000'000}, {"99999999999999999999999", 0}};
  for (const auto& c : cases) {
    const std::string what = c.length + " declared, " + std::to_string(c.body_bytes) + " sent";
    testing::RawHttpConnection connection(child.port());
    connection.send(child.request("POST", "/", {{"Content-Type", std::string(kFormType)}, {"Content-Length", c.length}}) +
                    std::string(c.body_bytes, 'a'));
    const auto answer = connection.receive();
    ASSERT_TRUE(answer.has_value()) << what;
    EXPECT_EQ(answer->status, 400) << what;
    EXPECT_EQ(answer->body, "Invalid form type or size") << what;
    EXPECT_TRUE(connection.closed_by_server()) << what;
  }
}

}  // namespace
}  // namespace zuvo
