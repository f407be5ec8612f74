// GET "/" as the server asks for it: the plain review page outside hand-off, the page
// with "Apply changes" and the chat line in an open session, the submitted page once
// submitted.json exists.
#include "video/review_ui/review_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/review_sessions.h"
#include "support/temp_workspace.h"
#include "video/review_handoff/session_files.h"
#include "video/review_ui/page_rows.h"
#include "video/review_ui/review_page.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Renders the same rows, overview, selection and token through two entry points, so a test can
// compare whole pages as strings. Only the session folder on disk changes between calls; the
// members passed to both stay fixed.
class ReviewRootPageTest : public ::testing::Test {
 protected:
  ReviewRootPageTest() {
    fs::create_directories(workspace_.path(".marlet/artifacts"));
    session_path_ = testing::lay_out_review_session(workspace_.root(), workspace_.path(".marlet/artifacts"),
                                                    {".marlet/artifacts/take.json"});
    folder_ = workspace_.path(session_path_);
  }

  // The folder and the session path go in together or not at all: with nullopt for `folder` both
  // are empty, which is the case outside hand-off.
  std::string page(const std::optional<fs::path>& folder) const {
    const std::optional<std::string> session_path =
        folder ? std::optional<std::string>(session_path_) : std::nullopt;
    return render_review_root_page(
        {rows_, overview_, selected_, token_, ".marlet/artifacts/take.json", false, "take.mov", folder, session_path,
         false});
  }

  // The expected page for `page()`: no `handoff` gives the page without a session, and a
  // HandoffPageChange gives the one carrying that chat line.
  std::string plain_page(const std::optional<HandoffPageChange>& handoff = std::nullopt) const {
    return render_review_page(rows_, overview_, selected_, token_, ".marlet/artifacts/take.json", false, "take.mov",
                              handoff);
  }

  testing::TempWorkspace workspace_;
  std::string session_path_;
  fs::path folder_;
  std::vector<AuditionRow> rows_ = testing::two_page_rows();
  OverviewWaveform overview_{{0.5f}, 90};
  // Zero-based row index, so the second row is the ticked one.
  SelectedRowSet selected_{1};
  std::string token_ = std::string(64, 'e');
};

// The steps build on one another in one folder: open, then acknowledged, then submitted. Each adds
// to what the earlier ones left, so their order matters.
TEST_F(ReviewRootPageTest, TheSessionDecidesTheButtonTheChatLineAndThePage) {
  const std::string not_waiting =
      "Chat is not actively waiting. Apply saves your choices; it cannot wake a stopped chat. Ask your assistant to "
      "resume this review.";
  const std::string outside = page(std::nullopt);
  EXPECT_EQ(outside, plain_page());
  // Equality alone would also pass if both renderers lost the button, so its text is checked too.
  EXPECT_NE(outside.find("class='desk-apply'>Save removal choices <span"), std::string::npos);
  EXPECT_EQ(outside.find("data-host-status"), std::string::npos);

  const std::string open = page(folder_);
  EXPECT_EQ(open, plain_page(HandoffPageChange{not_waiting}));
  EXPECT_NE(open.find("class='desk-apply'>Apply changes <span"), std::string::npos);

  // The same arguments now give another chat line, because the session's state is read from its
  // folder at each render.
  testing::write_file(folder_ / kHostReceivedFile, R"({"stage":"received"})");
  const std::string acknowledged =
      "Your chat acknowledged these saved choices. Render progress is shown separately.";
  EXPECT_EQ(page(folder_), plain_page(HandoffPageChange{acknowledged}));

  // The acknowledgement file is still there, so its line must carry over to the submitted page.
  testing::submit_review_revision(folder_, ".marlet/artifacts/audio-review-selections-AbC123.json");
  const std::string submitted = page(folder_);
  EXPECT_TRUE(submitted.find("<h1>Choices saved</h1><p data-host-status role='status'>" + acknowledged + "</p>") !=
              std::string::npos)
      << submitted;
  EXPECT_NE(submitted.find("Resume Zuvo audio review session " + session_path_ + ". Read"), std::string::npos);
  EXPECT_EQ(submitted.find("<form"), std::string::npos);
}

}  // namespace
}  // namespace zuvo
