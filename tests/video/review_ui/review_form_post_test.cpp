// A posted form: the transport checks, the hand-over to the form handler, and what the
// server does after an accepted save.
#include "support/review_sessions.h"
#include "video/review_ui/review_server_fixture.h"

namespace zuvo::testing {
namespace {

// The engine's form check reaches both bodies below: neither has a field with "=".
constexpr std::string_view kNotAFormField =
    "Selections not saved: invalid form field. Return to the review page and reload.";

// Each case travels over its own raw connection, so a missing length or a chunked body reaches the
// server exactly as written. A 400 means the transport checks refused the request before any form
// handling. A 409 means the body passed those checks and the form handler turned it down.
TEST_F(ReviewServerTest, TransportChecksOfAPostedForm) {
  // The lambda is called on the spot to build the hooks. Only the form handler is the product's
  // own, so the 409 texts come from the real form check while the other hooks stay as
  // watched_hooks() made them.
  start(ReviewServerOptions{}, [&] {
    auto hooks = watched_hooks();
    hooks.handle_form = product_review_server_hooks().handle_form;
    return hooks;
  }());
  // The type must match this string exactly: the table shows that a charset parameter or a capital
  // A already gives 400.
  const std::string form_type = "application/x-www-form-urlencoded";
  // The largest body accepted. One more "a" makes 16,385 bytes and gives 400. At 16,384 the answer
  // is 409 because the text has no "=", which shows that it got as far as the form handler.
  const std::string full(16'384, 'a');
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"a charset parameter", {{"Content-Type", form_type + "; charset=utf-8"}, {"Content-Length", "3"}}, "a=b", 400,
       "Invalid form type or size"},
      {"another letter case", {{"Content-Type", "Application/x-www-form-urlencoded"}, {"Content-Length", "3"}}, "a=b",
       400, "Invalid form type or size"},
      {"a multipart form", {{"Content-Type", "multipart/form-data"}, {"Content-Length", "3"}}, "a=b", 400,
       "Invalid form type or size"},
      {"no type", {{"Content-Length", "3"}}, "a=b", 400, "Invalid form type or size"},
      {"no length", {{"Content-Type", form_type}}, "", 400, "Invalid form type or size"},
      {"a chunked body", {{"Content-Type", form_type}, {"Transfer-Encoding", "chunked"}}, "3\r\na=b\r\n0\r\n\r\n", 400,
       "Invalid form type or size"},
      {"a Transfer-Encoding beside a Content-Length",
       {{"Content-Type", form_type}, {"Content-Length", "3"}, {"transfer-encoding", "chunked"}}, "3\r\na=b\r\n0\r\n\r\n",
       400, "Invalid form type or size"},
      {"16,385 bytes", {{"Content-Type", form_type}, {"Content-Length", "16385"}}, full + "a", 400,
       "Invalid form type or size"},
      {"16,384 bytes", {{"Content-Type", form_type}, {"Content-Length", "16384"}}, full, 409, std::string(kNotAFormField)},
      {"an empty form", {{"Content-Type", form_type}, {"Content-Length", "0"}}, "", 409, std::string(kNotAFormField)},
      {"a body that is not UTF-8", {{"Content-Type", form_type}, {"Content-Length", "4"}}, "t=\xff\xfe", 409,
       "Selections not saved: stream did not contain valid UTF-8. Return to the review page and reload."},
  };
  for (const auto& c : cases) {
    RawHttpConnection connection(port_);
    connection.send(request("POST", "/", c.headers) + c.body);
    const auto answer = connection.receive();
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what;
    EXPECT_EQ(answer->body, c.answer) << c.what;
    // The content type tells which layer answered: the transport checks send it bare, while a
    // refusal from the form handler adds the charset.
    EXPECT_EQ(answer->header("Content-Type"), c.status == 400 ? "text/plain" : "text/plain; charset=utf-8") << c.what;
    // An answer that left the body unread ends the connection; one that read it does not.
    if (c.status == 400 && !c.body.empty()) {
      // Body bytes left unread would otherwise be taken for the start of the next request, so the
      // connection cannot be reused.
      EXPECT_TRUE(connection.closed_by_server()) << c.what;
    } else {
      // A second request on the same connection gets a proper answer only if the server consumed
      // exactly the first body. The "no length" case also comes here: it is a 400, but its body is
      // empty, so nothing is left over.
      connection.send(request("GET", "/theme.js"));
      const auto next = connection.receive();
      ASSERT_TRUE(next) << c.what;
      EXPECT_EQ(next->status, 200) << c.what;
    }
  }
}

// Posts three forms in turn: one refused, one accepted, one more accepted. The refusal must leave
// the token, page state and output lines alone, and the save must replace the token and page state
// and add one line.
TEST_F(ReviewServerTest, AcceptedSaveUpdatesTheStateAndAnswersSeeOther) {
  // Filled in call order by the handler below, the refused form included: index 0 is the refusal,
  // 1 the first accepted save and 2 the last form.
  std::vector<std::string> bodies;
  std::vector<std::string> tokens;
  auto hooks = watched_hooks();
  hooks.handle_form = [&](const ReviewFormInput& form) -> Result<SavedReviewForm> {
    bodies.emplace_back(form.body);
    tokens.emplace_back(form.form_token);
    if (form.body == "refuse") return refusal("invalid or stale form; reload before saving");
    SavedReviewForm saved;
    // The number counts every form handed over so far. The refused one was number 1, so the first
    // accepted save is named "-2.json", as the later checks expect.
    saved.review_path = ".marlet/artifacts/audio-review-selections-" + std::to_string(bodies.size()) + ".json";
    saved.next_form_token = new_form_token().value();
    saved.selected = {0, 2};
    // Entries line up with the row numbers in selected: rows 0 and 2 have a range, and row 1,
    // which is not selected, has an empty entry.
    saved.selections = {SelectedRange{1, 2, 3}, std::nullopt, SelectedRange{4, 5, 3}};
    return saved;
  };
  start({}, hooks);
  // Read before the first post, as the baseline for both outcomes.
  const std::string first_token = current_token();
  EXPECT_FALSE(seen_page().saved);
  EXPECT_EQ(seen_page().source_label, "talk.mov");
  // The starting choice is row 1, which is not in the {0, 2} saved later, so the later check
  // cannot pass on unchanged state.
  EXPECT_EQ(seen_page().selected, (SelectedRowSet{1}));

  const auto refused = post_form("refuse");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(refused->body,
            "Selections not saved: invalid or stale form; reload before saving. Return to the review page and reload.");
  EXPECT_EQ(current_token(), first_token);
  // The refusal must not print a save record. With two lines at this point, the accepted save adds
  // the third, at index 2.
  EXPECT_EQ(lines().size(), 2u);

  // "token=x" is not the current token, yet this save goes through: the server passes the body on
  // as it is and leaves judging the token in it to the handler, which here ignores it.
  const auto accepted = post_form("token=x&remove=0");
  ASSERT_TRUE(accepted);
  // A 303 makes the browser fetch Location with GET, so reloading the resulting page does not post
  // the form again.
  EXPECT_EQ(accepted->status, 303);
  EXPECT_EQ(accepted->header("Location"), "/");
  EXPECT_EQ(accepted->header("Content-Type"), "text/plain");
  EXPECT_EQ(accepted->body, "");
  // The names are compared as an ordered list, so Location has to come after the fixed headers and
  // before Content-Length.
  std::vector<std::string> names = kFixedHeaderNames;
  names.push_back("Location");
  names.push_back("Content-Length");
  EXPECT_EQ(accepted->header_names(), names);
  ASSERT_EQ(lines().size(), 3u);
  EXPECT_EQ(lines()[2],
            R"({"saved_review":".marlet/artifacts/audio-review-selections-2.json","status":"needs_boundary_validation"})");

  // The handler's next_form_token is now the current one, so a page loaded before the save holds
  // an outdated token.
  const std::string second_token = current_token();
  EXPECT_NE(second_token, first_token);
  const SeenPage page = seen_page();
  EXPECT_TRUE(page.saved);
  EXPECT_EQ(page.current_review_path, ".marlet/artifacts/audio-review-selections-2.json");
  EXPECT_EQ(page.selected, (SelectedRowSet{0, 2}));
  ASSERT_EQ(page.selections.size(), 3u);
  EXPECT_EQ(page.selections[0]->end_seconds, 2);
  EXPECT_FALSE(page.selections[1]);

  // Outside hand-off a later form is handed over again, with the new token.
  EXPECT_EQ(post_form("again")->status, 303);
  // The refused form was handed over too. It and the accepted form saw the same token, because
  // only the accepted save moved it on.
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], first_token);
  EXPECT_EQ(tokens[1], first_token);
  EXPECT_EQ(tokens[2], second_token);
  EXPECT_EQ(bodies[1], "token=x&remove=0");
}

TEST_F(ReviewServerTest, SubmittedHandOffSessionRefusesFurtherForms) {
  // Must still be 1 at the end: the three later posts are answered by the server without calling
  // the handler.
  int handed_over = 0;
  auto hooks = watched_hooks();
  hooks.handle_form = [&](const ReviewFormInput& form) -> Result<SavedReviewForm> {
    ++handed_over;
    // Marks the session as submitted while the first form is being handled. The later posts are
    // refused because of this mark.
    submit_review_revision(*form.session_folder, ".marlet/artifacts/rev.json");
    return SavedReviewForm{".marlet/artifacts/rev.json", new_form_token().value(), {}, {}};
  };
  start({.handoff = true}, hooks);
  EXPECT_EQ(post_form("token=a")->status, 303);
  // One repeats the accepted form and one is empty, so the refusal does not depend on what the
  // body holds.
  for (const std::string body : {"token=a", ""}) {
    const auto again = post_form(body);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(again->body, "Already submitted. Start a new review to revise these choices.");
    EXPECT_EQ(again->header("Content-Type"), "text/plain");
  }
  // The submitted check comes before the transport checks.
  const auto chunked = raw_exchange(port_, request("POST", "/", {{"Transfer-Encoding", "chunked"}}) + "0\r\n\r\n");
  EXPECT_EQ(chunked->status, 409);
  EXPECT_EQ(handed_over, 1);
  // Submitting a revision does not by itself make a video available for download.
  EXPECT_EQ(get("/result")->status, 404);
}

TEST_F(ReviewServerTest, AutoRenderWithoutASessionEndsTheServer) {
  auto hooks = watched_hooks();
  hooks.handle_form = [](const ReviewFormInput&) -> Result<SavedReviewForm> {
    return SavedReviewForm{"saved.json", new_form_token().value(), {}, {}};
  };
  // Automatic rendering is on but hand-off is not, so after the save there is no session to
  // continue. The server treats that as a fatal error.
  start({.auto_render = true}, hooks);
  RawHttpConnection connection(port_);
  // An empty form with a proper type and length passes the transport checks, so the request does
  // reach the accepting handler.
  connection.send(request("POST", "/", {{"Content-Type", "application/x-www-form-urlencoded"}, {"Content-Length", "0"}}));
  EXPECT_TRUE(connection.closed_by_server());
  // A zero wait is enough, since the server has already closed the connection. No 303 was sent,
  // even though the handler accepted the form.
  EXPECT_FALSE(connection.receive(std::chrono::milliseconds(0)));
  ASSERT_TRUE(eventually([&] { return ended(); }));
  ASSERT_FALSE(outcome().ok());
  EXPECT_EQ(outcome().error().message(), "missing session");
}

TEST_F(ReviewServerTest, AcceptedHandOffSaveStartsTheContinuation) {
  // The continuation may run on a different thread from the test, so both sides take this lock
  // before touching the list.
  std::mutex mutex;
  std::vector<std::filesystem::path> continued;
  auto hooks = watched_hooks();
  hooks.handle_form = [](const ReviewFormInput&) -> Result<SavedReviewForm> {
    return SavedReviewForm{"saved.json", new_form_token().value(), {}, {}};
  };
  // The parameters are taken by value so that they live in the coroutine frame. The lock is held
  // up to co_return with no co_await in between, so the coroutine is not suspended while holding
  // it.
  hooks.continue_review = [&](EngineContext context, std::filesystem::path session) -> Task<Status> {
    std::lock_guard lock(mutex);
    continued.push_back(session);
    EXPECT_EQ(context.workspace_root, workspace_.root());
    co_return Status{};
  };
  start({.handoff = true, .auto_render = true}, hooks);
  EXPECT_EQ(post_form("")->status, 303);
  // The 303 may arrive before the continuation has run, so the test polls. Each poll releases the
  // lock again, which lets the continuation add its entry.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return continued.size() == 1;
  }));
  std::lock_guard lock(mutex);
  // The ready record gives the session path relative to the workspace, while the continuation
  // receives the full path.
  EXPECT_EQ(continued[0], workspace_.path(ready_["session_path"].get<std::string>()));
}

}  // namespace
}  // namespace zuvo::testing
