// A render that its client cancels over MCP, through the engine's own server, a real
// FFmpeg child and the real performance report with its sampler.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "mcp/server.h"
#include "support/child_processes.h"
#include "support/eventually.h"
#include "support/line_reader.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/engine/engine_server.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;

// A tiny picture for a long time: cheap to make, yet its render runs long enough to be caught.
fs::path long_tiny_clip() {
  return testing::cached_fixture({"gray_64x64_120s.mp4",
                                  {"-f", "lavfi", "-i", "color=c=gray:size=64x64:rate=25:duration=120", "-c:v",
                                   "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}});
}

// A child of this process running `program` with `marker` among its arguments.
std::optional<pid_t> own_child(std::string_view program, std::string_view marker) {
  for (const int pid : testing::child_processes()) {
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::string name;
    std::getline(std::ifstream(proc / "comm"), name);
    if (name != program) continue;
    std::ifstream cmdline(proc / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find(marker) != std::string::npos) return pid;
  }
  return std::nullopt;
}

// The engine's MCP server on two pipes, served on the test engine's runtime.
class ServedSession {
 public:
  ServedSession(testing::TestEngine& engine, EngineServer& server) {
    if (::pipe2(to_server_, O_CLOEXEC) != 0 || ::pipe2(from_server_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    served_ = std::async(std::launch::async, [this, &engine, &server] {
      return engine.run(mcp::serve(server, EngineServer::identity(), to_server_[0], from_server_[1]));
    });
  }
  ~ServedSession() {
    close_input();
    if (served_.valid()) served_.wait();
    for (int fd : {to_server_[0], from_server_[0], from_server_[1]}) ::close(fd);
  }

  void send(const Json& message) {
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(::write(to_server_[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The next line from the server, or "" when none comes in time.
  std::string receive(std::chrono::milliseconds timeout = 10s) {
    return testing::next_line(from_server_[0], buffer_, timeout).value_or("");
  }

  // Ends the input; the session returns once its running calls have unwound.
  Status end() {
    close_input();
    return served_.get();
  }

 private:
  void close_input() {
    if (to_server_[1] >= 0) ::close(to_server_[1]);
    to_server_[1] = -1;
  }

  int to_server_[2] = {-1, -1};
  int from_server_[2] = {-1, -1};
  std::string buffer_;
  std::future<Status> served_;
};

std::optional<StageEvent> render_event(const PerformanceReport& report) {
  for (const auto& event : report.snapshot().events) {
    if (event.stage == PerformanceStage::cut_render) return event;
  }
  return std::nullopt;
}

TEST(CancelledToolCallTest, ACancelledRenderLeavesItsCallOpenEndsItsRunAndQuietsTheReport) {
  testing::TempWorkspace workspace;
  testing::copy_fixture_file(long_tiny_clip(), workspace.root(), "long.mp4");
  EngineContextOptions options;
  // A quick sampler soon shows whether anything is still taken for running.
  options.report.sampler_timing = SamplerTiming{20ms, 100ms};
  testing::TestEngine engine(workspace.root(), options);
  EngineServer server(std::make_shared<const EngineContext>(engine.context()));
  const PerformanceReport& report = *engine.context().performance;
  ServedSession session(engine, server);

  session.send(Json::parse(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",
                               "capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"));
  ASSERT_NE(session.receive(), "");
  session.send(Json::parse(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  session.send(Json::parse(R"({"jsonrpc":"2.0","id":"render","method":"tools/call","params":{"name":"video_render_cut",
                               "arguments":{"input_path":"long.mp4","output_name":"held.mp4","keep_ranges":[[0,100]]}}})"));
  // Held stopped, the render cannot finish before its cancellation arrives.
  std::optional<pid_t> child;
  ASSERT_TRUE(eventually([&] { return (child = own_child("ffmpeg", "held.mp4")).has_value(); }));
  ASSERT_EQ(::kill(*child, SIGSTOP), 0);
  session.send(Json::parse(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"render"}})"));

  ASSERT_TRUE(eventually([&] {
    const auto event = render_event(report);
    return event && event->status != StageStatus::running;
  }));
  ASSERT_TRUE(session.end().ok());
  EXPECT_EQ(session.receive(1s), "");  // the cancelled call never answered
  EXPECT_EQ(::kill(*child, 0), -1);    // killed and reaped
  EXPECT_EQ(errno, ESRCH);

  const auto event = render_event(report);
  EXPECT_EQ(event->status, StageStatus::failed);
  EXPECT_FALSE(event->exit_code.has_value());  // ended by a signal
  EXPECT_TRUE(event->duration_seconds.has_value());
  const auto content = report.snapshot();
  ASSERT_EQ(content.tool_calls.size(), 1u);
  EXPECT_EQ(content.tool_calls[0].tool, "video_render_cut");
  EXPECT_FALSE(content.tool_calls[0].duration_seconds.has_value());
  EXPECT_FALSE(content.tool_calls[0].succeeded.has_value());

  // Nothing runs any more: the sampler goes on sampling, but appends and writes nothing.
  const std::string written = testing::read_file(report.path());
  const double now = report.latest_sample().at_seconds;
  ASSERT_TRUE(eventually([&] { return report.latest_sample().at_seconds > now + 0.5; }));
  EXPECT_EQ(report.snapshot().resource_samples.size(), content.resource_samples.size());
  EXPECT_EQ(testing::read_file(report.path()), written);
}

}  // namespace
}  // namespace zuvo
