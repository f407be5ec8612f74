// The built engine in its review page mode ("--review-ui ... --handoff") as a process:
// the milestones and the ready line on its standard output, the session it creates, the
// page it serves, each FFmpeg run in its performance report, and a failed preparation;
// and a review opened over MCP that keeps serving after the engine has ended.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "base/json.h"
#include "platform/process_spawn.h"
#include "support/engine_session.h"
#include "support/eventually.h"
#include "support/kadrel_process.h"
#include "support/line_reader.h"
#include "support/review_child_media.h"
#include "support/shell_command.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "video/review_ui/raw_http.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The engine started with `args` over `root`, its standard error going to `stderr_file`.
class ReviewPageProcess : public testing::KadrelProcess {
 public:
  ReviewPageProcess(const fs::path& root, const std::vector<std::string>& args, const fs::path& stderr_file)
      : KadrelProcess(ZUVO_KADREL_PATH, root, args, stderr_file) {}
};

// The order is whatever the directory gives, so callers should not rely on it.
std::vector<fs::path> sessions_in(const fs::path& artifacts) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(artifacts)) {
    if (entry.path().filename().string().starts_with("audio-review-session-")) found.push_back(entry.path());
  }
  return found;
}

// The "audio_extraction" events of the one performance report in `artifacts`.
std::size_t reported_extractions(const fs::path& artifacts) {
  // A report that does not parse counts as 0, so a caller that polls simply tries again.
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(artifacts)) {
    if (!entry.path().filename().string().starts_with("zuvo-performance-")) continue;
    const auto report = parse_json(testing::read_file(entry.path()));
    if (!report.ok()) return 0;
    // The comparison adds 1 for a matching stage and 0 for any other.
    for (const auto& event : report.value()["events"]) count += event["stage"] == "audio_extraction";
  }
  return count;
}

// Ended, or only waiting to be reaped by whoever adopted it.
bool process_gone(pid_t pid) {
  // Signal 0 delivers nothing and only asks whether the process can be signalled. A process that
  // has ended but is not yet reaped still answers, hence the look at its state below.
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  // The line begins like "4321 (name) Z", so the third word is the state, and Z marks a process
  // waiting to be reaped.
  stat >> id >> name >> state;
  return state == "Z";
}

// `host` keeps the port, as the Host header needs it; `port` is the same number for connecting.
struct PageAddress {
  std::string host;
  std::uint16_t port = 0;
};

PageAddress address_of(const std::string& review_url) {
  const std::string host = review_url.substr(std::string("http://").size());
  return {host, static_cast<std::uint16_t>(std::stoi(host.substr(host.find(':') + 1)))};
}

TEST(ReviewPageProcessTest, PreparesAnnouncesAndServesTheHandoffPage) {
  testing::TempWorkspace workspace;
  const auto files = testing::lay_out_review_page(workspace.root());
  const fs::path artifacts = workspace.path(".marlet/artifacts");
  ReviewPageProcess child(workspace.root(), {"--review-ui", files.review_path, files.presentation_path, "--handoff"},
                          workspace.path("child.err"));

  // One decode for each row's sample, then the overview.
  for (const std::string stage :
       {"checking_sources", "sample_waveform", "sample_waveform", "overview_waveform", "starting_server"}) {
    const auto line = child.line();
    ASSERT_TRUE(line.has_value()) << "no " << stage << " milestone; " << testing::read_file(workspace.path("child.err"));
    EXPECT_EQ(*line, R"({"preparation":")" + stage + R"("})");
  }
  // The ready line must follow the fifth milestone directly, since each call takes the next line
  // of output.
  const auto ready_line = child.line();
  ASSERT_TRUE(ready_line.has_value()) << testing::read_file(workspace.path("child.err"));
  const Json ready = Json::parse(*ready_line);
  EXPECT_EQ(ready["encoding"], "none; waveform decoding only");
  // The announced id is the serving process itself, so whoever reads the line can signal it.
  EXPECT_EQ(ready["process_id"], child.pid());
  EXPECT_EQ(ready["review_path"], files.review_path);
  const std::string session_path = ready["session_path"];
  EXPECT_TRUE(session_path.starts_with(".marlet/artifacts/audio-review-session-")) << session_path;
  // The session is already on disk when the ready line is read.
  EXPECT_TRUE(fs::is_regular_file(workspace.path(session_path) / "session.json"));

  ASSERT_TRUE(ready["review_url"].get<std::string>().starts_with("http://127.0.0.1:")) << ready.dump();
  const auto [host, port] = address_of(ready["review_url"]);
  const auto page = testing::raw_exchange(port, testing::raw_request("GET", "/", {{"Host", host}}));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->status, 200);
  const auto sample = testing::raw_exchange(port, testing::raw_request("GET", "/audio/1", {{"Host", host}}));
  ASSERT_TRUE(sample.has_value());
  // Audio is numbered from 0 in row order, so /audio/1 is the second row's sample, and it is
  // served byte for byte.
  EXPECT_EQ(sample->body, testing::read_file(artifacts / "take-ev-2.wav"));

  // Three runs are two row samples and one overview. The child is still serving and writes its
  // report on its own time, so the count is polled.
  EXPECT_TRUE(testing::eventually([&] { return reported_extractions(artifacts) == 3; }))
      << reported_extractions(artifacts);
}

TEST(ReviewPageProcessTest, AFailedPreparationExitsWithTheErrorAndNoSession) {
  testing::TempWorkspace workspace;
  const auto files = testing::lay_out_review_page(workspace.root());
  Json presentation = Json::parse(testing::read_file(workspace.path(files.presentation_path)));
  // Only the second row names an event the review does not have. The first stays valid, so one
  // sample is prepared before the failure, which explains the single "sample_waveform" line below.
  presentation["rows"][1]["event_id"] = "ev-9";
  workspace.write(files.presentation_path, presentation.dump());
  ReviewPageProcess child(workspace.root(), {"--review-ui", files.review_path, files.presentation_path, "--handoff"},
                          workspace.path("child.err"));
  EXPECT_EQ(child.line(), R"({"preparation":"checking_sources"})");
  EXPECT_EQ(child.line(), R"({"preparation":"sample_waveform"})");
  // In place of the ready line, for the parent to answer with.
  EXPECT_EQ(child.line(), R"({"error":"unknown detected event"})");
  // Output ends after the error line: no further milestone and no ready line.
  EXPECT_EQ(child.line(), std::nullopt);
  EXPECT_EQ(child.wait(), 1);
  const std::string diagnostics = testing::read_file(workspace.path("child.err"));
  // Searched for and not compared whole, as other diagnostics may share the file.
  EXPECT_NE(diagnostics.find("Error: unknown detected event\n"), std::string::npos) << diagnostics;
  EXPECT_TRUE(sessions_in(workspace.path(".marlet/artifacts")).empty());
}


TEST(ReviewPageProcessTest, AReviewOpenedOverMcpOutlivesTheEngineAndTakesAForm) {
  testing::TempWorkspace workspace;
  const auto files = testing::lay_out_review_page(workspace.root());
  // The triage gives a verdict for both events of the laid-out review.
  const Json arguments = {
      {"review_path", files.review_path},
      {"presentation_path", files.presentation_path},
      {"trigger", {{"kind", "explicit_manual"}, {"user_request", "let me hear both breaths"}}},
      {"triage", Json::array({{{"event_id", "ev-1"}, {"disposition", "needs_human_review"},
                               {"acoustic_evidence", "soft intake"}, {"rationale", "between two phrases"}},
                              {{"event_id", "ev-2"}, {"disposition", "needs_human_review"},
                               {"acoustic_evidence", "late breath"}, {"rationale", "at the very end"}}})}};
  // Declared outside the block because the child must be signalled after the engine and its
  // session object are gone.
  pid_t child = -1;
  {
    testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
    engine.initialize();
    engine.send(testing::EngineSession::tool_call(1, "video_open_audio_review", arguments));
    const Json answer = engine.receive_json();
    ASSERT_EQ(answer["id"], 1) << answer.dump();
    // The default is true, so an answer that lacks the isError field fails as well; the field must
    // be there and false.
    ASSERT_FALSE(answer["result"].value("isError", true)) << answer.dump();
    // The tool's answer carries the ready object as text inside the JSON reply, so it is parsed a
    // second time.
    const Json ready = Json::parse(answer["result"]["content"][0]["text"].get<std::string>());
    child = ready["process_id"];
    EXPECT_TRUE(fs::is_regular_file(workspace.path(ready["session_path"].get<std::string>()) / "authorization.json"));
    // Kept in the workspace so that the part after the block can read the address and session path
    // back.
    workspace.write("ready.json", ready.dump());
    // The client goes away; the engine ends, the review child does not.
    engine.close_input();
    EXPECT_EQ(engine.wait_for_exit(), 0);
  }
  const Json ready = Json::parse(testing::read_file(workspace.path("ready.json")));
  const auto [host, port] = address_of(ready["review_url"]);
  const auto page = testing::raw_exchange(port, testing::raw_request("GET", "/", {{"Host", host}}));
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->status, 200);
  std::smatch token;
  // The form has to send back the token of the page it came from: 64 lowercase hexadecimal digits
  // in a hidden field.
  ASSERT_TRUE(std::regex_search(page->body, token, std::regex("name='token' value='([0-9a-f]{64})'")));

  // Nothing reads the child's standard output any more: its saved-review line fails quietly.
  const std::string form = "token=" + token[1].str() + "&remove=0&start_0=1100&end_0=1400";
  // The form selects 1100 to 1400 ms of row 0, a span of 300 ms, and says nothing about row 1.
  // Content-Length is the byte count of exactly this body.
  const auto saved = testing::raw_exchange(
      port, testing::raw_request("POST", "/",
                                 {{"Host", host},
                                  {"Content-Type", "application/x-www-form-urlencoded"},
                                  {"Content-Length", std::to_string(form.size())}}) +
                form);
  ASSERT_TRUE(saved.has_value());
  // A 303 sends a browser on to "/" with GET, so reloading the page afterwards does not submit the
  // form again.
  EXPECT_EQ(saved->status, 303) << saved->body;
  EXPECT_EQ(saved->header("Location"), "/");
  EXPECT_TRUE(fs::is_regular_file(workspace.path(ready["session_path"].get<std::string>()) / "submitted.json"));

  // Nothing else ends this child now that the engine has gone. It is not the test's own child, so
  // the test cannot wait for it and polls process_gone instead.
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  EXPECT_TRUE(testing::eventually([&] { return process_gone(child); }));
}

}  // namespace
}  // namespace zuvo
