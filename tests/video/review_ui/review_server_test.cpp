/*
 * Runs serve_review on a real loopback port and checks it from outside, through raw sockets, and
 * from inside, through the fixture's watched hooks. A server test calls start(), which takes the
 * host and port from the ready line, and then sends requests to that address; the fixture's
 * destructor stops the server if the test has not. The hooks record lines and page state under a
 * mutex on the server's side, so tests read them through locking accessors and wait for changes
 * with eventually(). The last two tests need no server and call their functions directly.
 */
#include <unistd.h>

#include "base/embedded.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/review_server_fixture.h"

namespace zuvo::testing {
namespace {

TEST_F(ReviewServerTest, StartsWithTheMilestoneThenTheReadyLine) {
  start();
  const auto written = lines();
  // A fatal failure inside start() returns from start() only, so this check also guards the
  // indexing below. It is exact: a third line written by now would fail it too.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], R"({"preparation":"starting_server"})");
  // The whole line is compared as text, so key order and spacing count. host_ was itself cut out
  // of this line's review_url, so its value is checked separately below, by its prefix.
  const std::string expected = R"({"encoding":"none; waveform decoding only","process_id":)" + std::to_string(::getpid()) +
                               R"(,"review_path":".marlet/artifacts/take.json","review_url":"http://)" + host_ +
                               R"(","session_path":null})";
  EXPECT_EQ(written[1], expected);
  EXPECT_TRUE(host_.starts_with("127.0.0.1:")) << host_;
  // The outcome is stored only after serve_review returns. Without stop(), which joins the server
  // thread, outcome() could still give its "still serving" error.
  stop();
  EXPECT_TRUE(outcome().ok()) << outcome().error().single_line();
}

TEST_F(ReviewServerTest, HandOffCreatesTheSessionBeforeTheReadyLine) {
  start({.handoff = true, .auto_render = true});
  const std::string session_path = ready_["session_path"];
  EXPECT_TRUE(session_path.starts_with(".marlet/artifacts/audio-review-session-")) << session_path;
  // The name ends in six characters after the fixed prefix; only their number is checked, since
  // they are not known beforehand.
  EXPECT_EQ(session_path.size(), std::string(".marlet/artifacts/audio-review-session-").size() + 6);
  const Json session = read_session_file(workspace_.path(session_path), kSessionFile).value();
  EXPECT_EQ(session, Json({{"auto_render", true},
                           {"review_path", ".marlet/artifacts/take.json"},
                           {"review_url", ready_["review_url"]}}));
  // seen_page() is filled in by the render hook, so a page has to be fetched before its session
  // path can be compared.
  EXPECT_EQ(get("/")->status, 200);
  EXPECT_EQ(seen_page().session_path, session_path);
}

TEST_F(ReviewServerTest, SameOriginGuard) {
  start();
  const std::string url = "http://" + host_;
  // A port one above the server's, such as 40001 for 40000. At 65535 the sum would be 65536, which
  // is no valid port, so 1 is used instead.
  const std::string other_port = "127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1);
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // The headers are spelled out in full, Host included, because request() would put the right Host
  // first and the missing, wrong and doubled Host cases could not be made.
  const std::vector<Case> cases = {
      {"right Host alone", {{"Host", host_}}, 200},
      {"Host named localhost", {{"Host", "localhost:" + std::to_string(port_)}}, 403},
      {"Host of another port", {{"Host", other_port}}, 403},
      {"no Host", {}, 403},
      {"lower-case host", {{"host", host_}}, 200},
      {"Host twice, the first wrong", {{"Host", other_port}, {"Host", host_}}, 403},
      {"Origin of the page", {{"Host", host_}, {"Origin", url}}, 200},
      {"Origin of another port", {{"Host", host_}, {"ORIGIN", "http://" + other_port}}, 403},
      {"Origin in other letters", {{"Host", host_}, {"Origin", "HTTP://" + host_}}, 403},
      {"Origin with a slash", {{"Host", host_}, {"Origin", url + "/"}}, 403},
      {"same-site fetch", {{"Host", host_}, {"Sec-Fetch-Site", "same-site"}}, 200},
      {"same-origin fetch", {{"Host", host_}, {"sec-fetch-site", "same-origin"}}, 200},
      {"cross-site fetch", {{"Host", host_}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"cross-site fetch, header in capitals", {{"Host", host_}, {"SEC-FETCH-SITE", "cross-site"}}, 403},
  };
  for (const auto& c : cases) {
    const auto answer = raw_exchange(port_, raw_request("GET", "/", c.headers));
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what;
    if (c.status == 403) {
      EXPECT_EQ(answer->body, "Local same-origin requests only") << c.what;
      EXPECT_EQ(answer->header("Content-Type"), "text/plain") << c.what;
    }
  }
  // The guard comes before the routes: an asset and a form are refused alike.
  EXPECT_EQ(raw_exchange(port_, raw_request("GET", "/review.css", {{"Host", other_port}}))->status, 403);
  // The right Host is sent here, so the refusal hangs on Sec-Fetch-Site alone. The post has no
  // type, length or body, yet 403 is expected rather than a complaint about the form.
  EXPECT_EQ(raw_exchange(port_, raw_request("POST", "/", {{"Host", host_}, {"Sec-Fetch-Site", "cross-site"}}))->status,
            403);
}

TEST_F(ReviewServerTest, RoutesAndTheFixedHeaders) {
  start();
  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string content_type;
    std::string body;
  };
  // An empty body means "do not compare". It is used for the page, whose text holds a form token
  // that differs from one server to the next. The query string cases show that a target must match
  // as a whole, query included.
  const std::vector<Case> cases = {
      {"GET", "/", 200, "text/html; charset=utf-8", ""},
      {"HEAD", "/", 404, "text/plain", "Not found"},
      {"GET", "/?token=1", 404, "text/plain", "Not found"},
      {"GET", "/review.css?v=2", 404, "text/plain", "Not found"},
      {"GET", "/fonts/other.ttf", 404, "text/plain", "Not found"},
      {"GET", "/fonts/", 404, "text/plain", "Not found"},
      {"GET", "/index.html", 404, "text/plain", "Not found"},
      {"GET", "//", 404, "text/plain", "Not found"},
      {"PUT", "/", 404, "text/plain", "Not found"},
      {"POST", "/result", 404, "text/plain", "Not found"},
      {"GET", "/review.css", 200, "text/css; charset=utf-8", std::string(embedded::asset_review_review_css())},
      {"GET", "/theme.js", 200, "text/javascript; charset=utf-8", std::string(embedded::asset_review_theme_js())},
      {"GET", "/review-page.js", 200, "text/javascript; charset=utf-8",
       std::string(embedded::asset_review_review_page_js())},
      {"GET", "/timeline.js", 200, "text/javascript; charset=utf-8", std::string(embedded::asset_review_timeline_js())},
      {"GET", "/fonts/dm-sans-regular.ttf", 200, "font/ttf", std::string(embedded::font_dm_sans_regular())},
      {"GET", "/fonts/dm-sans-bold.ttf", 200, "font/ttf", std::string(embedded::font_dm_sans_bold())},
      {"GET", "/fonts/fraunces-semibold.ttf", 200, "font/ttf", std::string(embedded::font_fraunces_semibold())},
  };
  // Names are compared as a full ordered list, so an added, missing or moved header fails here, on
  // the 404 answers as well as the 200 ones.
  std::vector<std::string> fixed_then_length = kFixedHeaderNames;
  fixed_then_length.push_back("Content-Length");
  for (const auto& c : cases) {
    const std::string what = c.method + " " + c.target;
    const auto answer = raw_exchange(port_, request(c.method, c.target));
    ASSERT_TRUE(answer) << what;
    EXPECT_EQ(answer->status, c.status) << what;
    EXPECT_EQ(answer->header_names(), fixed_then_length) << what;
    EXPECT_EQ(answer->header("Content-Type"), c.content_type) << what;
    EXPECT_EQ(answer->header("Cache-Control"), "no-store") << what;
    EXPECT_EQ(answer->header("X-Content-Type-Options"), "nosniff") << what;
    EXPECT_EQ(answer->header("Referrer-Policy"), "same-origin") << what;
    // Only the length of the policy is pinned. An edit to the policy that changes its length must
    // change this number, while one of equal length passes unnoticed.
    EXPECT_EQ(answer->header("Content-Security-Policy")->size(), 187u) << what;
    if (!c.body.empty()) {
      EXPECT_EQ(answer->body, c.body) << what;
    }
  }
  // The fonts are the real faces, not stand-ins.
  for (const auto face : {embedded::font_dm_sans_regular(), embedded::font_dm_sans_bold(),
                          embedded::font_fraunces_semibold()}) {
    ASSERT_GE(face.size(), 40'000u);
    // The length 4 is given explicitly because the literal starts with a zero byte; built from the
    // pointer alone, the view would be empty.
    EXPECT_EQ(face.substr(0, 4), std::string_view("\0\1\0\0", 4));
  }
}

TEST_F(ReviewServerTest, ConnectionsStayOpenAndAnswerInOrder) {
  start();
  RawHttpConnection connection(port_);
  // Two requests sent at once are answered one after the other on the same connection.
  connection.send(request("GET", "/theme.js") + request("GET", "/nothing"));
  const auto first = connection.receive();
  const auto second = connection.receive();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(second->status, 404);
  // Sent after a 404 on the same connection, so this also shows that a failed route does not close
  // it.
  connection.send(request("GET", "/review.css"));
  EXPECT_EQ(connection.receive()->status, 200);
}

TEST_F(ReviewServerTest, GarbageEndsOnlyItsConnection) {
  start();
  RawHttpConnection garbage(port_);
  garbage.send("\x16\x03\x01 not http at all\r\n\r\n");
  EXPECT_TRUE(garbage.closed_by_server());
  RawHttpConnection oversized(port_);
  oversized.send("GET / HTTP/1.1\r\nX-Long: " + std::string(20'000, 'x') + "\r\n\r\n");
  EXPECT_TRUE(oversized.closed_by_server());
  // A fresh connection gets a normal page, so the two dropped ones did not take the server down
  // with them.
  EXPECT_EQ(get("/")->status, 200);
}

// A connection that keeps the server waiting (sends nothing, stops half-way, or reads none
// of its answers) is closed once its limit passes, while the others are served. The limits
// are shortened here; the product's are generous for a slow browser.
TEST_F(ReviewServerTest, ConnectionsThatKeepTheServerWaitingAreClosed) {
  ReviewServerHooks hooks = watched_hooks();
  // start() replaces only the control in these hooks, so the shortened limits reach the server.
  hooks.connection_limits = {std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                             std::chrono::milliseconds(300)};
  start(ReviewServerOptions{}, hooks);
  struct Case {
    std::string what;
    std::string sent;
    int answers;
  };
  // `answers` is how many responses to read before the close is expected. The last case needs its
  // one answer taken first, so that the wait being timed is the idle one after it.
  const std::vector<Case> cases = {
      {"nothing sent", "", 0},
      {"a head never finished", "GET / HTTP/1.1\r\nHost: " + host_ + "\r\n", 0},
      {"a form body never finished",
       request("POST", "/", {{"Content-Type", "application/x-www-form-urlencoded"}, {"Content-Length", "100"}}) +
           "token=",
       0},
      {"idle after an answer", request("GET", "/theme.js"), 1},
  };
  for (const auto& c : cases) {
    RawHttpConnection connection(port_);
    if (!c.sent.empty()) connection.send(c.sent);
    for (int i = 0; i < c.answers; ++i) {
      const auto answer = connection.receive();
      ASSERT_TRUE(answer) << c.what;
      EXPECT_EQ(answer->status, 200) << c.what;
    }
    EXPECT_TRUE(connection.closed_by_server()) << c.what;
  }

  // Fonts asked for faster than they are read: the write stalls and the server gives the
  // connection up (a send then meets its reset); a later connection is served meanwhile.
  RawHttpConnection stalled(port_, 4096);
  std::string pipelined;
  // The routes test requires at least 40,000 bytes per font, so 200 answers come to 8,000,000
  // bytes or more, far beyond what the small receive side takes in unread.
  for (int i = 0; i < 200; ++i) pipelined += request("GET", "/fonts/dm-sans-regular.ttf");
  stalled.send(pipelined);
  // Probes by sending, not receiving: reading would drain the answers and let the stalled write go
  // on. A send can still succeed just after the other side has closed, so the probe has to be
  // repeated.
  const auto still_open = [&] {
    try {
      stalled.send("x");
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  };
  // Both must hold in the same round: a page served to a new connection, and the stalled one gone.
  // If the page fails, no probe byte is sent in that round.
  EXPECT_TRUE(eventually([&] {
    const auto page = get("/");
    return page && page->status == 200 && !still_open();
  }));
}

// Past the limit of open connections, the one that has waited longest on its client makes
// room for the newcomer; the others go on being served.
TEST_F(ReviewServerTest, PastTheConnectionLimitTheLongestWaitingOneGivesWay) {
  start();
  std::vector<std::unique_ptr<RawHttpConnection>> idle;
  // The connections are kept in the vector because destroying one would close it and free a place,
  // and the newcomer would then displace nobody.
  for (std::size_t i = 0; i < kMaxOpenConnections; ++i) idle.push_back(std::make_unique<RawHttpConnection>(port_));
  // Accepted in the order they came, so the first has waited longest when this one arrives.
  const auto served = get("/theme.js");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_TRUE(idle.front()->closed_by_server());
  idle.back()->send(request("GET", "/review.css"));
  const auto later = idle.back()->receive();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 200);
}

// When every open connection is busy with the server, a newcomer is told so and closed,
// and the busy ones are answered in the end. The limit is lowered to one here, so "busy"
// is a page the renderer is holding.
TEST_F(ReviewServerTest, WhenEveryConnectionIsBusyTheNewcomerIsAnswered503) {
  ReviewServerHooks hooks = watched_hooks();
  hooks.connection_limits.max_open_connections = 1;
  start(ReviewServerOptions{}, hooks);
  // The hold must be in place before the request goes out; otherwise the page could be rendered
  // and answered before pages_rendering() was ever seen at 1.
  hold_pages();
  RawHttpConnection busy(port_);
  busy.send(request("GET", "/"));
  // Until the renderer has been entered, the connection may still count as waiting on its client,
  // and the newcomer would displace it instead of being refused. If this fails, stop() in the
  // fixture's destructor releases the held page.
  ASSERT_TRUE(eventually([&] { return pages_rendering() == 1; }));

  RawHttpConnection newcomer(port_);
  newcomer.send(request("GET", "/theme.js"));
  // The refusal has to arrive while the page is still held, since release_pages() comes only
  // later.
  const auto refused = newcomer.receive();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  std::vector<std::string> fixed_then_length = kFixedHeaderNames;
  fixed_then_length.push_back("Content-Length");
  EXPECT_EQ(refused->header_names(), fixed_then_length);
  EXPECT_EQ(refused->header("Content-Type"), "text/plain");
  EXPECT_EQ(refused->body, kTooManyConnectionsMessage);
  EXPECT_TRUE(newcomer.closed_by_server());

  release_pages();
  const auto page = busy.receive();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // With the page answered, the connection waits on its client again and gives way.
  EXPECT_EQ(get("/theme.js")->status, 200);
  EXPECT_TRUE(busy.closed_by_server());
}

TEST_F(ReviewServerTest, ListenerClosedEndsTheServerWithSuccess) {
  start();
  // Closes the listener directly, not through stop(), to see the server end by itself. The
  // destructor's stop() still has to join the thread afterwards.
  control_->close_listener();
  ASSERT_TRUE(eventually([&] { return ended(); }));
  EXPECT_TRUE(outcome().ok());
  // The braces matter: with parentheses the statement would declare a new variable named port_
  // instead of connecting to the port.
  EXPECT_THROW(RawHttpConnection{port_}, std::runtime_error);
}

TEST(ReviewServerParts, FormTokensAreFreshLowercaseHex) {
  const auto first = new_form_token();
  const auto second = new_form_token();
  ASSERT_TRUE(first.ok() && second.ok());
  // 64 hex digits stand for 32 bytes.
  EXPECT_EQ(first->size(), 64u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*first, *second);
}

TEST(ReviewServerParts, SourceLabel) {
  // The label is the last part of the path, with a trailing slash dropped: "media/talk.mov/" gives
  // "talk.mov". Where that part is no file name, as in "media/..", "/" or the empty string, the
  // input comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"talk.mov", "talk.mov"},     {"media/takes/talk.mov", "talk.mov"}, {"media/talk.mov/", "talk.mov"},
      {"media/..", "media/.."},     {"..", ".."},                         {"", ""},
      {"/", "/"},                   {"./talk.mov", "talk.mov"},           {".", "."},
  };
  for (const auto& [input, label] : cases) EXPECT_EQ(review_source_label(input), label) << input;
}

}  // namespace
}  // namespace zuvo::testing
