// The engine's side of the review child's start-up, against a stand-in child scripted
// per case: the lines it may send, the bounds, and a child killed and reaped on every
// failure.
#include "video/review_handoff/review_child_startup.h"

#include <signal.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/stub_program.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"

namespace zuvo {
namespace {

using namespace std::chrono_literals;

const std::string kReadyLine = R"({"process_id":1,"review_url":"http://127.0.0.1:9","session_path":"s"})";

// Shell lines that print `count` milestone lines of `stage`.
std::string milestones(int count, const std::string& stage = "sample_waveform") {
  return "i=0; while [ $i -lt " + std::to_string(count) + " ]; do echo '{\"preparation\":\"" + stage +
         "\"}'; i=$((i+1)); done\n";
}

std::string print_ready() { return "echo '" + kReadyLine + "'\n"; }

// No process with this id is left, not even one waiting to be reaped.
bool gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

struct StartOutcome {
  Result<Json> ready;
  std::string diagnostics;
  pid_t pid = -1;
};

class ReviewChildStartupTest : public ::testing::Test {
 protected:
  // Runs a stand-in child whose script is `body`, after it has noted its process id.
  StartOutcome start(const std::string& body, std::chrono::milliseconds timeout = kStartupLineTimeout,
                     bool auto_render = false) {
    const auto pid_file = workspace_.path("child.pid");
    const auto program = testing::write_stub_program(
        workspace_.path("standin/review-child"), "echo $$ > " + testing::shell_quoted(pid_file.string()) + "\n" + body);
    OpenArgs args;
    args.review_path = "reviews/take one.json";
    args.presentation_path = "p.json";
    args.auto_render = auto_render;
    ::testing::internal::CaptureStderr();
    auto ready = engine_.run(start_review_child(engine_.context(), args, ReviewChildLauncher{program, timeout}));
    StartOutcome outcome{std::move(ready), ::testing::internal::GetCapturedStderr()};
    outcome.pid = std::stoi(testing::read_file(pid_file));
    return outcome;
  }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(ReviewChildStartupTest, MilestonesThenTheReadyLine) {
  const auto outcome = start(milestones(1, "checking_sources") + milestones(1, "sample_waveform") +
                             milestones(1, "overview_waveform") + milestones(1, "starting_server") + print_ready());
  ASSERT_TRUE(outcome.ready.ok()) << outcome.ready.error().single_line();
  EXPECT_EQ(outcome.ready.value(), Json::parse(kReadyLine));
  EXPECT_EQ(outcome.diagnostics,
            "Zuvo review preparation: CheckingSources\nZuvo review preparation: SampleWaveform\n"
            "Zuvo review preparation: OverviewWaveform\nZuvo review preparation: StartingServer\n");
  // The drain task reaps the child once it has ended.
  EXPECT_TRUE(testing::eventually([&] { return gone(outcome.pid); }));
}

TEST_F(ReviewChildStartupTest, TheChildGetsItsArgumentsAndTheWorkspaceRoot) {
  const std::string echo_ready =
      R"(printf '{"review_url":"%s","session_path":"%s"}\n' "$*" "$MARLET_ROOT")" "\n";
  const auto plain = start(echo_ready);
  ASSERT_TRUE(plain.ready.ok()) << plain.ready.error().single_line();
  EXPECT_EQ(plain.ready.value()["review_url"], "--review-ui reviews/take one.json p.json --handoff");
  EXPECT_EQ(plain.ready.value()["session_path"], engine_.context().workspace_root.string());
  const auto rendering = start(echo_ready, kStartupLineTimeout, true);
  ASSERT_TRUE(rendering.ready.ok()) << rendering.ready.error().single_line();
  EXPECT_EQ(rendering.ready.value()["review_url"], "--review-ui reviews/take one.json p.json --handoff --auto-render");
}

// The bounds and failures of the protocol. A failing child would sleep on after its
// lines; the start-up must have killed and reaped it before it fails.
TEST_F(ReviewChildStartupTest, ProtocolBounds) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;  // empty: the ready line is accepted
  };
  // A ready line of exactly `bytes` bytes with its newline.
  const auto ready_of_size = [&](std::size_t bytes) {
    const std::string head = R"({"review_url":"u","session_path":"s","pad":")";
    const std::string line = head + std::string(bytes - head.size() - 3, 'x') + "\"}\n";
    const auto path = workspace_.write("line-" + std::to_string(bytes), line);
    return "cat " + testing::shell_quoted(path.string()) + "\n";
  };
  const std::vector<Case> cases = {
      {"104 milestones and a ready line", milestones(104) + print_ready(), ""},
      {"105 milestones", milestones(105) + print_ready(), "review preparation exceeded its milestone bound"},
      {"a line of 16,384 bytes", ready_of_size(16'384), ""},
      {"a line of 16,385 bytes", ready_of_size(16'385), "oversized review startup message"},
      // The stream ends right after it.
      {"a final line without newline", "printf '%s' '" + kReadyLine + "'\nexit 0\n", ""},
      {"an immediate exit", "exit 0\n", "review process exited before ready"},
      {"a failure line", milestones(1, "checking_sources") +
                             R"(echo '{"error":"cannot decode audition waveform"}')" "\n",
       "cannot decode audition waveform"},
      {"an unknown stage", milestones(1, "warming_up"),
       "unknown variant `warming_up`, expected one of `checking_sources`, `sample_waveform`, `overview_waveform`, "
       "`starting_server`"},
      {"bytes that are not UTF-8", "printf '\\377\\n'\n", "stream did not contain valid UTF-8"},
      {"a line that is not JSON", "echo 'ready'\n", "invalid review startup message"},
      {"a ready line without a session", R"(echo '{"review_url":"u","session_path":null}')" "\n",
       "invalid review ready message"},
      {"a ready line that is not an object", "echo '[1]'\n", "invalid review ready message"},
  };
  for (const Case& c : cases) {
    const auto outcome = start(c.body + "exec sleep 60\n");
    if (c.message.empty()) {
      ASSERT_TRUE(outcome.ready.ok()) << c.name << ": " << outcome.ready.error().single_line();
      ::kill(outcome.pid, SIGKILL);  // a ready child keeps running; the drain task reaps it
      EXPECT_TRUE(testing::eventually([&] { return gone(outcome.pid); })) << c.name;
    } else {
      ASSERT_FALSE(outcome.ready.ok()) << c.name;
      EXPECT_EQ(outcome.ready.error().message(), c.message) << c.name;
      EXPECT_TRUE(gone(outcome.pid)) << c.name << ": the child was left behind";
    }
  }
}

TEST_F(ReviewChildStartupTest, AChildThatStallsIsKilledAfterTheLineTimeout) {
  const auto outcome = start(milestones(1, "checking_sources") + "exec sleep 60\n", 300ms);
  ASSERT_FALSE(outcome.ready.ok());
  EXPECT_EQ(outcome.ready.error().message(), "review preparation stalled; no session opened");
  EXPECT_EQ(outcome.diagnostics, "Zuvo review preparation: CheckingSources\n");
  EXPECT_TRUE(gone(outcome.pid));
}

}  // namespace
}  // namespace zuvo
