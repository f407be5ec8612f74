// The review server run in this test process over small rows, with hooks a test can
// watch: the lines it writes, the page state it renders from, the forms it is handed and
// the response threads it starts. Ended by closing its listener, after every response
// thread has finished.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "support/eventually.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/review_ui/raw_http.h"
#include "video/review_ui/review_server.h"

namespace zuvo::testing {

// Response threads held back until the test lets them run, or refused.
class ControlledStarter {
 public:
  enum class Mode { run, park, fail };

  void set_mode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
  }
  std::size_t parked() {
    std::lock_guard lock(mutex_);
    return parked_.size();
  }
  // Runs the oldest parked body on a thread of its own.
  void release_one() {
    std::function<void()> body;
    {
      std::lock_guard lock(mutex_);
      if (parked_.empty()) return;
      body = std::move(parked_.front());
      parked_.pop_front();
    }
    ASSERT_TRUE(start_detached_thread({"test-release", std::nullopt}, std::move(body)).ok());
  }
  void release_all() {
    while (parked() > 0) release_one();
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

  ResponseThreadStarter starter() {
    return [this](const ResponseThreadOptions& options, std::function<void()> body) -> Status {
      std::unique_lock lock(mutex_);
      names_.emplace_back(options.name);
      switch (mode_) {
        case Mode::fail:
          return Error::from_errno(EAGAIN);
        case Mode::park:
          parked_.push_back(std::move(body));
          return {};
        case Mode::run:
          break;
      }
      lock.unlock();
      return start_detached_thread(options, std::move(body));
    };
  }

 private:
  std::mutex mutex_;
  Mode mode_ = Mode::run;
  std::deque<std::function<void()>> parked_;
  std::vector<std::string> names_;
};

// What the page renderer last saw.
struct SeenPage {
  std::string form_token;
  std::string current_review_path;
  bool saved = false;
  std::string source_label;
  SelectedRowSet selected;
  std::vector<std::optional<SelectedRange>> selections;
  std::optional<std::string> session_path;
};

class ReviewServerTest : public ::testing::Test {
 protected:
  ReviewServerTest() : engine_(workspace_.root()) {}

  ~ReviewServerTest() override { stop(); }

  const EngineContext& context() const { return engine_.context(); }

  // The sample of small row `i`: 1000, 0 and 300 bytes.
  static std::string small_sample(std::size_t i) {
    constexpr std::size_t kSizes[] = {1000, 0, 300};
    std::string bytes(kSizes[i], '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    return bytes;
  }

  // Three rows: WAV-typed data, an empty MP3 and M4A, their samples files in the workspace
  // held open as the review child holds them.
  std::vector<AuditionRow> small_rows() const {
    std::vector<AuditionRow> rows(3);
    const std::vector<std::string> types = {"audio/wav", "audio/mpeg", "audio/mp4"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string bytes = small_sample(i);
      rows[i].id = "row-" + std::to_string(i);
      rows[i].event_id = "event-" + std::to_string(i);
      rows[i].label = "Sound " + std::to_string(i);
      rows[i].sample_path = "s" + std::to_string(i) + ".wav";
      rows[i].duration_seconds = 3;
      const auto file = workspace_.write("samples/" + rows[i].sample_path, bytes);
      auto opened = platform::open_read_only(file);
      EXPECT_TRUE(opened.ok());
      if (opened.ok()) rows[i].sample_file = std::make_shared<const platform::Fd>(std::move(opened).value());
      rows[i].sample_size_bytes = bytes.size();
      rows[i].mime_type = types[i];
    }
    return rows;
  }

  ReviewServerHooks watched_hooks() {
    ReviewServerHooks hooks = product_review_server_hooks();
    hooks.write_line = [this](std::string_view line) -> Status {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      return {};
    };
    hooks.render_page = [this](const ReviewPageInput& page) {
      std::unique_lock lock(mutex_);
      seen_page_ = SeenPage{std::string(page.form_token),
                            std::string(page.current_review_path),
                            page.saved,
                            std::string(page.source_label),
                            page.selected,
                            {},
                            page.session_path};
      for (const auto& row : page.rows) seen_page_.selections.push_back(row.saved_selection);
      ++pages_rendering_;
      pages_released_.wait(lock, [&] { return !pages_held_; });
      --pages_rendering_;
      return "page " + std::string(page.form_token);
    };
    hooks.start_thread = starter_.starter();
    hooks.control = control_;
    return hooks;
  }

  // Starts the server and waits for its ready line.
  void start(ReviewServerOptions options = {}, std::optional<ReviewServerHooks> hooks = std::nullopt) {
    std::vector<AuditionRow> rows = small_rows();
    Review review;
    review.input_path = "media/takes/talk.mov";
    review.duration_seconds = 12;
    ReviewServerHooks chosen = hooks ? std::move(*hooks) : watched_hooks();
    chosen.control = control_;
    server_ = std::thread([this, options, chosen, rows = std::move(rows), review]() mutable {
      auto serving = serve_review(context(), ".marlet/artifacts/take.json", std::move(rows),
                                  OverviewWaveform{{0.5f}, 12}, SelectedRowSet{1}, review, options, chosen);
      Status outcome = engine_.run(std::move(serving));
      std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
    });
    ASSERT_TRUE(eventually([&] { return lines().size() >= 2 || ended(); })) << "no ready line";
    if (lines().size() < 2) return;
    ready_ = Json::parse(lines()[1]);
    const std::string url = ready_["review_url"];
    host_ = url.substr(std::string("http://").size());
    port_ = static_cast<std::uint16_t>(std::stoi(host_.substr(host_.find(':') + 1)));
  }

  // While held, the page renderer keeps the serving loop busy (the request stays unanswered).
  void hold_pages() {
    std::lock_guard lock(mutex_);
    pages_held_ = true;
  }
  void release_pages() {
    std::lock_guard lock(mutex_);
    pages_held_ = false;
    pages_released_.notify_all();
  }
  std::size_t pages_rendering() {
    std::lock_guard lock(mutex_);
    return pages_rendering_;
  }

  // Closes the listener, waits for the loop and for every response thread.
  void stop() {
    if (!server_.joinable()) return;
    release_pages();
    starter_.set_mode(ControlledStarter::Mode::run);
    starter_.release_all();
    control_->close_listener();
    server_.join();
    EXPECT_TRUE(eventually([] { return active_response_count() == 0; }));
  }

  // Whether serve_review has returned.
  bool ended() {
    std::lock_guard lock(mutex_);
    return outcome_.has_value();
  }
  Status outcome() {
    std::lock_guard lock(mutex_);
    return outcome_.value_or(Status(Error("still serving")));
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  SeenPage seen_page() {
    std::lock_guard lock(mutex_);
    return seen_page_;
  }

  // A request head with the right Host first, then `headers`.
  std::string request(std::string_view method, std::string_view target,
                      std::vector<std::pair<std::string, std::string>> headers = {}) const {
    headers.insert(headers.begin(), {"Host", host_});
    return raw_request(method, target, headers);
  }
  std::optional<RawResponse> get(std::string_view target, std::vector<std::pair<std::string, std::string>> headers = {}) {
    return raw_exchange(port_, request("GET", target, std::move(headers)));
  }
  // A form post with the right Host and type, declared length and body.
  std::optional<RawResponse> post_form(std::string_view body) {
    return raw_exchange(port_, request("POST", "/",
                                       {{"Content-Type", "application/x-www-form-urlencoded"},
                                        {"Content-Length", std::to_string(body.size())}}) +
                                   std::string(body));
  }
  // The current form token, as the page renderer saw it.
  std::string current_token() {
    const auto page = get("/");
    return page ? page->body.substr(std::string("page ").size()) : "";
  }

  TempWorkspace workspace_;
  TestEngine engine_;
  ControlledStarter starter_;
  std::shared_ptr<ReviewServerControl> control_ = std::make_shared<ReviewServerControl>();
  std::thread server_;
  std::mutex mutex_;
  std::condition_variable pages_released_;
  bool pages_held_ = false;
  std::size_t pages_rendering_ = 0;
  std::vector<std::string> lines_;
  SeenPage seen_page_;
  std::optional<Status> outcome_;
  Json ready_;
  std::string host_;
  std::uint16_t port_ = 0;
};

// Every answer's fixed headers, in order, before the route's own and the length.
inline const std::vector<std::string> kFixedHeaderNames = {"Content-Type", "Cache-Control", "X-Content-Type-Options",
                                                           "Referrer-Policy", "Content-Security-Policy"};

}  // namespace zuvo::testing
