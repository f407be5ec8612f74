// The review server as a process of its own (the generated-rows program): its lines on
// standard output, the continuation report on standard error, samples that clients stop
// reading or read a trickle of, accepts that fail while descriptors run out, and a flood of
// connections against a few descriptors.
#include <gtest/gtest.h>

#include <signal.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/json.h"
#include "platform/process_spawn.h"
#include "support/eventually.h"
#include "support/line_reader.h"
#include "support/review_sessions.h"
#include "support/temp_workspace.h"
#include "video/review_ui/raw_http.h"
#include "video/review_ui/response_slots.h"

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

  const std::string& host() const { return host_; }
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

std::size_t thread_count(pid_t pid) {
  std::size_t count = 0;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    (void)entry;
    ++count;
  }
  return count;
}

// The most threads the process had at any look, from construction to stop().
class ThreadCountWatch {
 public:
  explicit ThreadCountWatch(pid_t pid)
      : watcher_([this, pid] {
          while (!stopped_.load()) {
            highest_.store(std::max(highest_.load(), thread_count(pid)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~ThreadCountWatch() { stop(); }
  std::size_t stop() {
    stopped_.store(true);
    if (watcher_.joinable()) watcher_.join();
    return highest_.load();
  }

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<std::size_t> highest_{0};
  std::thread watcher_;
};

// This process's descriptor limit, raised to its hard limit.
std::size_t raise_own_descriptor_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<std::size_t>(limit.rlim_cur);
}

// One request on a connection of its own, answered within a deadline generous for a
// server busy with a flood.
std::optional<RawResponse> exchange_within(std::uint16_t port, std::string_view request) {
  RawHttpConnection connection(port);
  connection.send(request);
  return connection.receive(std::chrono::seconds(90));
}

// A descriptor limit low enough for a test to run the server out of descriptors.
constexpr std::size_t kFewDescriptors = 64;

// `count` connections to the server that send nothing.
std::vector<std::unique_ptr<RawHttpConnection>> idle_connections(std::uint16_t port, std::size_t count) {
  std::vector<std::unique_ptr<RawHttpConnection>> connections;
  for (std::size_t i = 0; i < count; ++i) connections.push_back(std::make_unique<RawHttpConnection>(port));
  return connections;
}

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
  RowsServerProcess server(workspace.root(), {"--descriptor-limit", std::to_string(kFewDescriptors)});
  server.ready();
  auto hogs = idle_connections(server.port(), kFewDescriptors);
  // The descriptors ran out: the server made room by closing one of them.
  ASSERT_TRUE(eventually([&] {
    return std::any_of(hogs.begin(), hogs.end(),
                       [](const auto& hog) { return hog->closed_by_server(std::chrono::milliseconds(1)); });
  }));
  RawHttpConnection waiting(server.port());
  waiting.send(server.get_request("/theme.js"));
  hogs.clear();
  const auto answer = waiting.receive();
  ASSERT_TRUE(answer) << server.standard_error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(::waitpid(server.pid(), nullptr, WNOHANG), 0);
}

// Descriptors run out while idle connections hold them: the server sheds the one that has
// waited longest, so a new request is answered while every idle client keeps its end open.
TEST(ReviewRowsServerTest, RunningOutOfDescriptorsShedsIdleConnections) {
  TempWorkspace workspace;
  RowsServerProcess server(workspace.root(), {"--descriptor-limit", std::to_string(kFewDescriptors)});
  server.ready();
  const auto hogs = idle_connections(server.port(), 2 * kFewDescriptors);
  const auto answer = exchange_within(server.port(), server.get_request("/theme.js"));
  ASSERT_TRUE(answer) << server.standard_error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(hogs.front()->closed_by_server());
  EXPECT_EQ(::waitpid(server.pid(), nullptr, WNOHANG), 0);
}

// With 256 descriptors, a flood of idle connections and of audio requests whose answers are
// never read: the page, its poll and its form are still answered, and the server's threads
// never pass its own and the response threads' bound.
TEST(ReviewRowsServerTest, APageStaysAnswerableUnderAFloodWithFewDescriptors) {
  TempWorkspace workspace;
  RowsServerProcess server(workspace.root(), {"--handoff", "--accept-forms", "--descriptor-limit", "256"});
  server.ready();
  const auto first = exchange_within(server.port(), server.get_request("/"));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  // Every thread of the server's own is running now; only response threads may come on top.
  const std::size_t bound = thread_count(server.pid()) + kMaxActiveResponses;
  ThreadCountWatch watch(server.pid());

  // Two floods of up to 2,000 connections, as many as this process's descriptors allow.
  const std::size_t flood = std::min<std::size_t>(2000, (raise_own_descriptor_limit() - 256) / 2);
  ASSERT_GE(flood, 300u) << "too few descriptors for the flood";
  const auto idle = idle_connections(server.port(), flood);
  std::vector<std::unique_ptr<RawHttpConnection>> unread;
  for (std::size_t i = 0; i < flood; ++i) {
    unread.push_back(std::make_unique<RawHttpConnection>(server.port(), 4096));
    try {
      unread.back()->send(server.get_request("/audio/" + std::to_string(i % 4)));
    } catch (const std::runtime_error&) {
      // Already closed to make room for a later one.
    }
  }

  const auto page = exchange_within(server.port(), server.get_request("/"));
  ASSERT_TRUE(page) << server.standard_error();
  EXPECT_EQ(page->status, 200);
  const auto poll = exchange_within(server.port(), server.get_request("/"));
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->status, 200);
  const std::string form = "token=any";
  const auto saved = exchange_within(
      server.port(), raw_request("POST", "/",
                                 {{"Host", server.host()},
                                  {"Content-Type", "application/x-www-form-urlencoded"},
                                  {"Content-Length", std::to_string(form.size())}}) +
                         form);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 303);
  EXPECT_LE(watch.stop(), bound);
  EXPECT_EQ(::waitpid(server.pid(), nullptr, WNOHANG), 0);
}

// A response keeps a pace (a grace, then a slowest rate; shortened here): a slow client
// that keeps above it gets the whole 8,000,000-byte sample, while clients reading a trickle
// of it lose their response slots, though they never stop reading long enough for the
// send-stall limit.
TEST(ReviewRowsServerTest, ATrickleReaderLosesItsSlotWhileASlowReaderFinishes) {
  TempWorkspace workspace;
  // 5 s, then 1 MiB/s: the large sample may take 12.6 s.
  RowsServerProcess server(workspace.root(), {"--response-pace", "5000,1048576"});
  server.ready();
  const std::string large = server.get_request("/audio/" + std::to_string(kLargeSampleIndex));
  RawHttpConnection slow(server.port());
  // Up to 256 KiB every 50 ms: about 5 MB/s.
  slow.set_read_pace(256 * 1024, std::chrono::milliseconds(50));
  slow.send(large);
  const auto whole = slow.receive(std::chrono::seconds(60));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.size(), kLargeSampleBytes);

  std::vector<std::unique_ptr<RawHttpConnection>> trickles;
  for (std::size_t i = 0; i < kMaxActiveResponses; ++i) {
    trickles.push_back(std::make_unique<RawHttpConnection>(server.port(), 4096));
    trickles.back()->set_read_pace(1024, std::chrono::milliseconds(5));
    trickles.back()->send(large);
    // Its answer has begun, so its slot is held before the next request can compete for it.
    ASSERT_EQ(trickles.back()->status_line(), "HTTP/1.1 200 OK") << "trickle " << i;
  }
  const auto busy = raw_exchange(server.port(), server.get_request("/audio/0"));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  // About 1 KiB from each in turn, a few times a second, until the test ends.
  std::atomic<bool> done{false};
  std::thread trickling([&] {
    while (!done.load()) {
      for (auto& trickle : trickles) trickle->closed_by_server(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Within the send-stall limit, which the trickles never reach.
  EXPECT_TRUE(eventually(
      [&] {
        const auto answer = raw_exchange(server.port(), server.get_request("/audio/0"));
        return answer && answer->status == 200;
      },
      std::chrono::seconds(50)));
  done.store(true);
  trickling.join();
}

}  // namespace
}  // namespace zuvo::testing
