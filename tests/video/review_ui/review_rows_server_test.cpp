// The review server as a process of its own (the generated-rows program): its lines on
// standard output, the continuation report on standard error, samples that clients stop
// reading, and accepts that fail while descriptors run out.
#include <gtest/gtest.h>

#include <signal.h>
#include <poll.h>
#include <sys/wait.h>

#include "base/json.h"
#include "platform/process_spawn.h"
#include "support/line_reader.h"
#include "support/eventually.h"
#include "support/review_sessions.h"
#include "support/temp_workspace.h"
#include "video/review_ui/raw_http.h"

namespace zuvo::testing {
namespace {

constexpr std::size_t kLargeSampleIndex = 3;
constexpr std::size_t kLargeSampleBytes = 8'000'000;

class RowsServerProcess {
 public:
  RowsServerProcess(const std::filesystem::path& workspace, std::vector<std::string> args) {
    platform::ChildCommand command;
    command.args = {"--workspace", workspace.string(), "--stderr-file", (workspace / "server-stderr.txt").string()};
    command.args.insert(command.args.end(), args.begin(), args.end());
    auto spawned = platform::spawn_child(ZUVO_REVIEW_ROWS_SERVER_PATH, command);
    if (!spawned.ok()) throw std::runtime_error("cannot start the rows server: " + spawned.error().single_line());
    pid_ = spawned->pid;
    output_ = std::move(spawned->stdout_read);
    stderr_path_ = workspace / "server-stderr.txt";
  }
  ~RowsServerProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // The next line on standard output; "" at its end or after the deadline.
  std::string line(std::chrono::seconds deadline = std::chrono::seconds(120)) {
    return next_line(output_.get(), buffered_, deadline).value_or("");
  }

  // Reads the milestone and the ready line.
  Json ready() {
    EXPECT_EQ(line(), R"({"preparation":"starting_server"})") << standard_error();
    const std::string ready = line();
    if (ready.empty()) throw std::runtime_error("no ready line: " + standard_error());
    Json parsed = Json::parse(ready);
    const std::string url = parsed["review_url"];
    host_ = url.substr(std::string("http://").size());
    port_ = static_cast<std::uint16_t>(std::stoi(host_.substr(host_.find(':') + 1)));
    return parsed;
  }

  std::string standard_error() const { return std::filesystem::exists(stderr_path_) ? read_file(stderr_path_) : ""; }
  std::string get_request(std::string_view target) const {
    return raw_request("GET", target, {{"Host", host_}});
  }

  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  platform::Fd output_;
  std::string buffered_;
  std::filesystem::path stderr_path_;
  std::string host_;
  std::uint16_t port_ = 0;
};

TEST(ReviewRowsServerTest, HandOffStartUpOnStandardOutput) {
  TempWorkspace workspace;
  RowsServerProcess server(workspace.root(), {"--handoff"});
  const Json ready = server.ready();
  EXPECT_EQ(ready.size(), 5u);
  EXPECT_EQ(ready["encoding"], "none; waveform decoding only");
  EXPECT_EQ(ready["process_id"], server.pid());
  EXPECT_EQ(ready["review_path"], ".marlet/artifacts/rows-server-review.json");
  const std::string session = ready["session_path"];
  EXPECT_TRUE(std::filesystem::exists(workspace.path(session) / "session.json"));
  // The four generated samples: WAV, M4A and MP3 of a 3 s sine, and 8,000,000 bytes.
  const std::vector<std::string> types = {"audio/wav", "audio/mp4", "audio/mpeg", "audio/wav"};
  for (std::size_t i = 0; i < types.size(); ++i) {
    const auto answer = raw_exchange(server.port(), server.get_request("/audio/" + std::to_string(i)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->header("Content-Type"), types[i]);
    if (i == kLargeSampleIndex) {
      EXPECT_EQ(answer->body.size(), kLargeSampleBytes);
    }
  }
}

TEST(ReviewRowsServerTest, ContinuationReportsItsFailureOnStandardError) {
  TempWorkspace workspace;
  const std::filesystem::path artifacts = workspace.path(".marlet/artifacts");
  std::filesystem::create_directories(artifacts);
  const std::string session = lay_out_review_session(workspace.root(), artifacts,
                                                     {".marlet/artifacts/rows-server-review.json", true});
  RowsServerProcess server(workspace.root(), {"--resume", workspace.path(session).string(), "--auto-render"});
  EXPECT_EQ(server.ready()["session_path"], session);
  EXPECT_TRUE(eventually([&] {
    return server.standard_error().find("Zuvo review continuation: review not submitted\n") != std::string::npos;
  })) << server.standard_error();
  // The server goes on serving.
  EXPECT_EQ(raw_exchange(server.port(), server.get_request("/review.css"))->status, 200);
}

TEST(ReviewRowsServerTest, ClientsThatStopReadingHoldTheirSlots) {
  TempWorkspace workspace;
  RowsServerProcess server(workspace.root(), {});
  server.ready();
  const std::string large = server.get_request("/audio/" + std::to_string(kLargeSampleIndex));
  std::vector<std::unique_ptr<RawHttpConnection>> stalled;
  for (int i = 0; i < 16; ++i) {
    stalled.push_back(std::make_unique<RawHttpConnection>(server.port(), 4096));
    stalled.back()->send(large);
    // Its answer has begun, so its slot is held before the next request can compete for it.
    ASSERT_EQ(stalled.back()->status_line(), "HTTP/1.1 200 OK") << "stalled client " << i;
  }
  // Every slot is held by a writer that cannot finish.
  ASSERT_TRUE(eventually([&] {
    const auto answer = raw_exchange(server.port(), server.get_request("/audio/0"));
    return answer && answer->status == 503;
  }));
  // A client that goes away gives its slot back once the write fails.
  stalled.front()->close();
  EXPECT_TRUE(eventually([&] {
    const auto answer = raw_exchange(server.port(), server.get_request("/audio/0"));
    return answer && answer->status == 200;
  }));
}

TEST(ReviewRowsServerTest, ServesAgainOnceDescriptorsAreFree) {
  TempWorkspace workspace;
  constexpr int kDescriptorLimit = 64;
  RowsServerProcess server(workspace.root(), {"--descriptor-limit", std::to_string(kDescriptorLimit)});
  server.ready();
  const auto open_descriptors = [&] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(server.pid()) + "/fd")) {
      ++count;
    }
    return count;
  };
  std::vector<std::unique_ptr<RawHttpConnection>> hogs;
  for (int i = 0; i < kDescriptorLimit; ++i) hogs.push_back(std::make_unique<RawHttpConnection>(server.port()));
  ASSERT_TRUE(eventually([&] { return open_descriptors() >= static_cast<std::size_t>(kDescriptorLimit); }));
  RawHttpConnection waiting(server.port());
  waiting.send(server.get_request("/theme.js"));
  hogs.clear();
  const auto answer = waiting.receive();
  ASSERT_TRUE(answer) << server.standard_error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(::waitpid(server.pid(), nullptr, WNOHANG), 0);
}

}  // namespace
}  // namespace zuvo::testing
