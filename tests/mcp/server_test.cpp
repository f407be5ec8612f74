/*
 * Drives the MCP server over two pipes as a client would: JSON-RPC lines go in, answer lines come
 * out. The fixture runs serve() on another thread, send() writes requests, receive() cuts answers
 * out of a buffer, and closing the input ends the session, whose Status waits in a future. Tools
 * come from a fake handler whose flags tell the test thread how far a call got. A test that needs
 * more than ping must call initialize() first. The cases cover protocol errors, overlapping and
 * cancelled calls, reused ids, the end of a session, and very deep or long input.
 */
#include "mcp/server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/eventually.h"

namespace zuvo::mcp {
namespace {

using namespace std::chrono_literals;

// Tools: "echo" answers at once, "slow" waits until cancelled or 60 s, "throw" throws,
// "stubborn" is like "slow" but still works for a while after its cancellation.
class FakeHandler : public Handler {
 public:
  Task<Json> list_tools() override { co_return Json::array({{{"name", "echo"}}}); }

  Task<ToolCallOutcome> call_tool(std::string name, std::optional<Json> arguments) override {
    // Absent arguments come back as null, which keeps them distinct from an empty object.
    if (name == "echo") co_return Json{{"echoed", arguments.value_or(Json(nullptr))}};
    if (name == "throw") throw std::runtime_error("boom");
    if (name == "slow" || name == "stubborn") {
      // The timer runs on the call's own executor. Its 60 s bound just stops a lost cancellation
      // from hanging the run forever.
      asio::steady_timer timer(co_await asio::this_coro::executor, 60s);
      // Set before the wait, so a test that sees it knows the call is running and has something to
      // cancel.
      slow_started = true;
      try {
        // Cancelling the call aborts the wait, which Asio reports here as a thrown system_error.
        co_await timer.async_wait(asio::use_awaitable);
      } catch (const boost::system::system_error&) {
        slow_cancelled = true;
        if (name == "stubborn") {
          // Stands for in-process work that ends after the cancellation reached it.
          std::this_thread::sleep_for(300ms);
          stubborn_finished = true;
        }
        // Rethrown so that the call ends as cancelled and does not go on to return a result.
        throw;
      }
      co_return Json{{"slow", true}};
    }
    // Returned as a value, not thrown: the client gets this code and message, while the exception
    // from "throw" becomes -32603.
    co_return RpcError{kInvalidParams, "tool not found"};
  }

  // Atomic because the runtime's threads write these flags while the test thread reads them.
  std::atomic<bool> slow_started{false};
  std::atomic<bool> slow_cancelled{false};
  std::atomic<bool> stubborn_finished{false};
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Close-on-exec keeps the pipe ends out of child processes; an inherited write end would hide
    // the end of input from the server.
    ASSERT_EQ(::pipe2(to_server_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_server_, O_CLOEXEC), 0);
    // The async policy is needed: a deferred task would not start until someone waited on it, and
    // no request would be read before then.
    served_ = std::async(std::launch::async, [this] {
      return runtime_.block_on(serve(handler_, {"kadrel", "0.3.0", "Be kind."}, to_server_[0], from_server_[1]));
    });
  }
  void TearDown() override {
    // The order matters. End of input lets serve() return, the wait lets it finish, and only then
    // may the descriptors it uses be closed.
    close_input();
    // The future is no longer valid once a test has called get(), and was never valid if SetUp
    // failed early.
    if (served_.valid()) served_.wait();
    for (int fd : {to_server_[0], from_server_[0], from_server_[1]}) ::close(fd);
  }

  // The pipe blocks, so a line larger than its buffer is written whole as long as the server keeps
  // reading.
  void send(const std::string& line) { ASSERT_EQ(::write(to_server_[1], (line + "\n").data(), line.size() + 1), static_cast<ssize_t>(line.size() + 1)); }
  void close_input() {
    if (to_server_[1] >= 0) ::close(to_server_[1]);
    // Tests close the input themselves and TearDown does it again; -1 makes the second call do
    // nothing instead of closing a reused number.
    to_server_[1] = -1;
  }

  bool slow_call_started() const { return testing::eventually([this] { return handler_.slow_started.load(); }); }
  bool slow_call_cancelled() const { return testing::eventually([this] { return handler_.slow_cancelled.load(); }); }

  // The next line from the server, or "" after a timeout.
  std::string receive(std::chrono::milliseconds timeout = testing::kEventuallyDeadline) {
    while (true) {
      // Looks in the buffer before polling, since one read can bring several answers and the rest
      // must wait for later calls.
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      pollfd fd{from_server_[0], POLLIN, 0};
      // The timeout applies to each wait, so a line arriving in pieces can take longer in total.
      if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return "";
      char chunk[4096];
      const ssize_t got = ::read(from_server_[0], chunk, sizeof chunk);
      // End of output and read errors also give "", so a caller cannot tell them from a timeout.
      if (got <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // Parsing "" throws, so a missing answer fails the test.
  Json receive_json() { return Json::parse(receive()); }

  void initialize() {
    send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    ASSERT_EQ(receive_json()["result"]["protocolVersion"], "2025-06-18");
    // A notification has no id and gets no answer, so there is nothing to receive here.
    send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }

  Runtime runtime_{4};
  FakeHandler handler_;
  // Index 0 is the read end and 1 the write end: the server uses to_server_[0] and
  // from_server_[1], the test the other two.
  int to_server_[2] = {-1, -1};
  int from_server_[2] = {-1, -1};
  std::string buffer_;
  // Declared last and so destroyed first: a future from std::async waits in its destructor, while
  // the runtime and handler still exist.
  std::future<Status> served_;
};

TEST_F(ServerTest, InitializeDeclaresIdentityToolsAndInstructions) {
  // An unknown protocol version is not an error; the server answers with one it supports,
  // 2025-11-25.
  send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})");
  EXPECT_EQ(receive(),
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"instructions":"Be kind.",)"
            R"("protocolVersion":"2025-11-25","serverInfo":{"name":"kadrel","version":"0.3.0"}}})");
  // A second initialize is refused, yet the session carries on and still ends with an ok Status.
  send(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})");
  EXPECT_EQ(receive_json()["error"]["code"], kInvalidRequest);
  close_input();
  EXPECT_TRUE(served_.get().ok());
}

TEST_F(ServerTest, OnlyPingIsServedBeforeInitialize) {
  send(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  EXPECT_EQ(receive(), R"({"id":"p","jsonrpc":"2.0","result":{}})");
  send(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
  EXPECT_EQ(receive_json()["error"]["code"], kInvalidRequest);
  close_input();
  // Input that ends before any initialize makes the session itself fail, unlike an end after it.
  const Status ended = served_.get();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.error().report(), "connection closed: initialize request");
}

TEST_F(ServerTest, ProtocolErrorsAndDefaultAnswers) {
  initialize();
  // An expected text starting with "-" is just the error code; the others must match the whole
  // line. The id is null where none can be taken from the input, but a request with the wrong
  // version still gets its id 4 back.
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"{not json", R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"[1,2]", R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","id":4,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"Invalid Request"},"id":4,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"prompts/list"})", R"({"id":5,"jsonrpc":"2.0","result":{"prompts":[]}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"resources/templates/list"})",
       R"({"id":6,"jsonrpc":"2.0","result":{"resourceTemplates":[]}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})",
       R"({"id":7,"jsonrpc":"2.0","result":{"tools":[{"name":"echo"}]}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"echo"}})",
       R"({"id":8,"jsonrpc":"2.0","result":{"echoed":null}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"nope","arguments":{}}})",
       R"({"error":{"code":-32602,"message":"tool not found"},"id":9,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"arguments":{}}})", "-32602"},
      {R"({"jsonrpc":"2.0","id":11,"method":"logging/setLevel","params":{"level":"info"}})", "-32601"},
      {R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"throw"}})", "-32603"},
  };
  for (const auto& c : cases) {
    send(c.line);
    const std::string answer = receive();
    if (c.expected.starts_with("-")) {
      EXPECT_EQ(Json::parse(answer)["error"]["code"].dump(), c.expected) << c.line;
    } else {
      EXPECT_EQ(answer, c.expected) << c.line;
    }
  }
  // Windows line ends and blank lines are tolerated.
  send("\r");
  send(R"({"jsonrpc":"2.0","id":13,"method":"ping"})" "\r");
  // The first answer to arrive is for 13, so the lone "\r" before it drew none.
  EXPECT_EQ(receive(), R"({"id":13,"jsonrpc":"2.0","result":{}})");
}

TEST_F(ServerTest, RequestsOverlapAndCancelledCallsNeverAnswer) {
  initialize();
  send(R"({"jsonrpc":"2.0","id":"slow","method":"tools/call","params":{"name":"slow"}})");
  send(R"({"jsonrpc":"2.0","id":"fast","method":"tools/call","params":{"name":"echo","arguments":{"a":1}}})");
  // Sent second but answered first, so a waiting call does not hold up later ones.
  EXPECT_EQ(receive_json()["id"], "fast");
  send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"slow","reason":"user"}})");
  send(R"({"jsonrpc":"2.0","id":"after","method":"ping"})");
  EXPECT_EQ(receive_json()["id"], "after");
  // Leaves time for a late answer to the cancelled call; the check after it shows that the call
  // was really stopped, not just silenced.
  EXPECT_EQ(receive(300ms), "");
  EXPECT_TRUE(slow_call_cancelled());
}

TEST_F(ServerTest, EndOfInputEndsTheSessionAndCancelsRunningCalls) {
  initialize();
  send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})");
  // Without this wait the input could close before the call runs, leaving nothing to cancel.
  ASSERT_TRUE(slow_call_started());
  close_input();
  // Waits with a deadline, because get() alone would block for the tool's full 60 s if the
  // cancellation were lost.
  ASSERT_EQ(served_.wait_for(testing::kEventuallyDeadline), std::future_status::ready);
  EXPECT_TRUE(served_.get().ok());
  EXPECT_TRUE(slow_call_cancelled());
}

TEST_F(ServerTest, TheSessionEndsOnlyAfterItsCancelledCallsHaveFinished) {
  // The handler and what it holds may be destroyed as soon as the session ends.
  initialize();
  send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"stubborn"}})");
  ASSERT_TRUE(slow_call_started());
  close_input();
  ASSERT_EQ(served_.wait_for(testing::kEventuallyDeadline), std::future_status::ready);
  // Read directly, without eventually(): the flag must already be set. A session that ended at the
  // cancellation would be about 300 ms too early.
  EXPECT_TRUE(handler_.stubborn_finished);
}

TEST_F(ServerTest, NestingBeyondTheLimitIsAParseErrorAndTheSessionGoesOn) {
  // 160,000 levels once crashed the process before initialize: copying them recursed once per level.
  const std::size_t deep = 160000;
  send(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":)" + std::string(deep, '[') +
       std::string(deep, ']') + "}}");
  // The id is null although the line holds "id":1, because a line that fails to parse yields
  // nothing.
  EXPECT_EQ(receive(), R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
  initialize();
  // Arguments well within the limit pass through whole.
  const std::string nested = std::string(200, '[') + std::string(200, ']');
  send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo","arguments":{"a":)" + nested + "}}}");
  EXPECT_EQ(receive_json()["result"]["echoed"]["a"].dump(), nested);
}

TEST_F(ServerTest, ARequestUnderTheIdOfARunningOneIsRefusedAndRunsNothing) {
  initialize();
  send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"slow"}})");
  send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo"}})");
  send(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
  // Two refusals, for the echo call and the ping; the slow call itself stays silent.
  for (int i = 0; i < 2; ++i) {
    const Json refused = receive_json();
    EXPECT_EQ(refused["id"], 7);
    EXPECT_EQ(refused["error"]["code"], kInvalidRequest);
    EXPECT_EQ(refused["error"]["message"], "Invalid Request: the id is already in use by a running request");
  }
  // The cancellation still reaches the first request, which never answers.
  send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7}})");
  // Had a refused request replaced the entry for id 7, the cancellation would miss the slow call.
  EXPECT_TRUE(slow_call_cancelled());
  // Once it has ended, its id is free again.
  EXPECT_TRUE(testing::eventually([&] {
    send(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
    return receive_json().contains("result");
  }));
}

TEST_F(ServerTest, AnAnsweredIdIsFreeAtOnce) {
  initialize();
  // A client may reuse an id as soon as it reads the answer, so the server has to free it before
  // writing. Repeating gives a wrong order many chances to show, and the echoed number ties each
  // answer to its round.
  for (int i = 0; i < 50; ++i) {
    send(R"({"jsonrpc":"2.0","id":"again","method":"tools/call","params":{"name":"echo","arguments":{"i":)" +
         std::to_string(i) + "}}}");
    const Json answer = receive_json();
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_EQ(answer["result"]["echoed"]["i"], i);
  }
}

TEST_F(ServerTest, ALineLongerThanManyReadsArrivesWhole) {
  initialize();
  // Several of the reader's 64 KiB reads.
  const std::string text(512 * 1024 + 17, 'x');
  const std::string line = R"({"jsonrpc":"2.0","id":"long","method":"tools/call","params":{"name":"echo",)"
                           R"("arguments":{"t":")" + text + R"("}}})" "\n" +
                           R"({"jsonrpc":"2.0","id":"next","method":"ping"})" "\n";
  // Uneven pieces, so line breaks and read boundaries fall anywhere.
  std::size_t at = 0;
  // Sizes run 1, 4, 13, 40, 121 and so on, with the last piece cut to what is left.
  for (std::size_t piece = 1; at < line.size(); piece = piece * 3 + 1) {
    const std::size_t size = std::min(piece, line.size() - at);
    // Written directly because send() would add a line break after every piece.
    ASSERT_TRUE(platform::write_all(to_server_[1], std::string_view(line).substr(at, size)).ok());
    at += size;
  }
  // Parsing and echoing the line takes a while on a loaded machine with sanitizers.
  const Json echoed = Json::parse(receive(60s));
  EXPECT_EQ(echoed["id"], "long");
  // Compares lengths, so a failure does not print half a megabyte of text.
  EXPECT_EQ(echoed["result"]["echoed"]["t"].get_ref<const std::string&>().size(), text.size());
  EXPECT_EQ(receive_json()["id"], "next");
}

}  // namespace
}  // namespace zuvo::mcp
