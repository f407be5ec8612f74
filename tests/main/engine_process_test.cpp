// The engine program as a whole: start-up order, modes and exit status.
#include <gtest/gtest.h>

#include "base/async.h"
#include "main/mode_selection.h"
#include "support/engine_session.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Checks the engine from two sides. The table test calls select_mode directly, while the process
// tests start the built program over a fresh temporary workspace. Most of those go through
// run_engine, which hands over the whole input at once and returns the exit status and both output
// streams after the run ends. The thread count needs a live engine instead, so it holds a session
// open. Exact standard-error texts and the number of performance reports show how far start-up got
// before a run stopped.
TEST(ModeSelectionTest, Table) {
  const struct {
    std::vector<std::string> args;
    // What the loop should spell out for the row: the mode's name, then its flags as 0 or 1. For
    // "review" handoff comes first and auto_render second, so "--handoff" alone gives "review 1
    // 0".
    std::string mode;
  } cases[] = {
      {{}, "mcp"},
      {{"--continue-review", "s"}, "continue"},
      {{"--review-ui", "r", "p"}, "review 0 0"},
      {{"--review-ui", "r", "p", "--handoff"}, "review 1 0"},
      {{"--review-ui", "r", "p", "--handoff", "--auto-render"}, "review 1 1"},
      {{"--resume-review-ui", "s", "p"}, "resume 0"},
      {{"--resume-review-ui", "s", "p", "--auto-render"}, "resume 1"},
      {{"--continue-review"}, "usage"},
      {{"--review-ui", "r", "p", "--auto-render"}, "usage"},
      {{"--review-ui", "r", "p", "--auto-render", "--handoff"}, "usage"},
      {{"--resume-review-ui", "s", "p", "--handoff"}, "usage"},
      {{"--REVIEW-UI", "r", "p"}, "usage"},
      {{"--review-ui", "r", "p", "--handoff", "--auto-render", "x"}, "usage"},
      {{"serve"}, "usage"},
  };
  for (const auto& c : cases) {
    const auto mode = select_mode(c.args);
    // A refused command line keeps this value, so "usage" rows match without a branch of their
    // own.
    std::string got = "usage";
    if (mode.ok()) {
      if (std::holds_alternative<McpMode>(*mode)) got = "mcp";
      if (std::holds_alternative<ContinuationMode>(*mode)) got = "continue";
      if (const auto* review = std::get_if<ReviewPageMode>(&*mode)) {
        got = "review " + std::to_string(review->handoff) + " " + std::to_string(review->auto_render);
      }
      if (const auto* resume = std::get_if<ResumeMode>(&*mode)) got = "resume " + std::to_string(resume->auto_render);
    } else {
      // Every refusal must carry the same usage text, whichever argument was wrong.
      EXPECT_EQ(mode.error().message(), kUsage);
    }
    EXPECT_EQ(got, c.mode) << ::testing::PrintToString(c.args);
  }
}

struct EngineRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the engine to its end and collects the result. The order of the arguments matters: env(1)
// takes leading NAME=value words as variables and the first other word as the program, so the
// settings in `env` must stand before the engine's path and `args` after it.
EngineRun run_engine(const fs::path& root, std::vector<std::string> args, std::string input,
               std::vector<std::string> env = {}) {
  // env(1) sets the engine's variables without touching this process's environment.
  platform::ChildCommand command;
  command.program = "/usr/bin/env";
  command.args = {"MARLET_ROOT=" + root.string()};
  command.args.insert(command.args.end(), env.begin(), env.end());
  command.args.push_back(ZUVO_KADREL_PATH);
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.stdin_bytes = std::move(input);
  auto output = testing::run_blocking(std::move(command));
  // A run without an exit code becomes -1, which no ordinary exit status from 0 to 255 can equal.
  return {output.exit.code.value_or(-1), output.stdout_bytes, output.stderr_lines.kept_text()};
}

// Needs the artifacts folder to exist, because directory_iterator throws on a missing one. Each
// matching name adds 1, any other 0.
std::size_t reports_in(const fs::path& root) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(root / ".marlet/artifacts")) {
    count += entry.path().filename().string().starts_with("zuvo-performance-");
  }
  return count;
}

TEST(EngineProcessTest, InputClosedBeforeInitializeEndsWithStatusOne) {
  testing::TempWorkspace workspace;
  const EngineRun run = run_engine(workspace.root(), {}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Zuvo tools: DevelopmentPath\nError: connection closed: initialize request\n");
  // The report is there although the run failed before any request came.
  EXPECT_EQ(reports_in(workspace.root()), 1u);
}

TEST(EngineProcessTest, ASessionThatEndsNormallyExitsWithZero) {
  testing::TempWorkspace workspace;
  // One message a line. The notification has no id and so gets no answer; the input ends after the
  // ping, which is the normal end this test is about.
  const std::string session =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
      "\n";
  const EngineRun run = run_engine(workspace.root(), {}, session);
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard error is searched for an error, not compared with "", because start-up prints its
  // tools line there too.
  EXPECT_EQ(run.err.find("Error: "), std::string::npos);
  EXPECT_NE(run.out.find(R"("protocolVersion":"2025-11-25")"), std::string::npos);
}

// Linux keeps one directory per thread under /proc/<pid>/task, so counting the entries counts the
// threads.
std::size_t threads_of(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(tasks), fs::directory_iterator()));
}

// A serving engine runs the main thread, one runtime worker per online processor, the
// standard-input reader and the report's sampler, and no pool beside them (Asio's system
// executor once added two threads per core when the first request line was handed over).
TEST(EngineProcessTest, AServingEngineRunsOneWorkerPerProcessorAndNoOtherPool) {
  testing::TempWorkspace workspace;
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();
  // Counting waits for this answer, so a request has already passed through the engine and any
  // thread started for it is included.
  engine.send(R"({"jsonrpc":"2.0","id":"alive","method":"ping"})");
  ASSERT_EQ(engine.receive(), R"({"id":"alive","jsonrpc":"2.0","result":{}})");
  // On a machine with 8 online processors this expects 11 threads.
  EXPECT_EQ(threads_of(engine.pid()), online_processors() + 3);
}

TEST(EngineProcessTest, UsageErrorsComeAfterTheStartUpSteps) {
  testing::TempWorkspace workspace;
  const EngineRun run = run_engine(workspace.root(), {"--continue-review"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Zuvo tools: DevelopmentPath\nError: " + std::string(kUsage) + "\n");
  EXPECT_EQ(reports_in(workspace.root()), 1u);
}

TEST(EngineProcessTest, ABadDecoderSettingStopsBeforeTheTools) {
  testing::TempWorkspace workspace;
  // Two things are wrong here, the argument and the decoder setting. Only the decoder's error may
  // appear, which shows that the setting is read before the arguments are judged.
  const EngineRun run = run_engine(workspace.root(), {"--also-wrong"}, "", {"MARLET_DECODER=fast"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: invalid MARLET_DECODER\n\nCaused by:\n    acceleration mode must be auto, software or hardware\n");
  // Stopping this early leaves no folder at all, so reports_in could not be used here.
  EXPECT_FALSE(fs::exists(workspace.path(".marlet")));
}

}  // namespace
}  // namespace zuvo
