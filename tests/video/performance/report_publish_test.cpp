// Publishing the report's text: a whole new file in the report's place every time, by
// the exchange of names, or by a plain rename where there is no report yet or no exchange.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "video/performance/performance_report.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The parameter forces the plain rename, as on a file system without the exchange.
class ReportPublishTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::force_exchange_unsupported(GetParam());
    fs::create_directories(artifacts);
  }
  void TearDown() override { platform::force_exchange_unsupported(false); }

  testing::TempWorkspace workspace;
  const fs::path artifacts = workspace.path("artifacts");
  const fs::path report = artifacts / "zuvo-performance-Ab12Cd.json";
};

TEST_P(ReportPublishTest, EachWriteReplacesTheReportWholeAndLeavesNoTemporaryFile) {
  const std::string first = "{\n  \"events\": []\n}\n";
  ASSERT_TRUE(write_performance_report(report, first).ok());
  EXPECT_EQ(testing::read_file(report), first);
  EXPECT_EQ(names_in(artifacts), std::set<std::string>{report.filename().string()});

  // A reader that opened the report before a rewrite goes on reading the old file whole.
  auto reader = platform::open_read_only(report);
  ASSERT_TRUE(reader.ok());
  const std::string second = "{\n  \"events\": [" + std::string(256 * 1024, ' ') + "]\n}\n";
  const std::string third = "{\n  \"events\": [1]\n}\n";
  for (const std::string* text : {&second, &third}) {
    ASSERT_TRUE(write_performance_report(report, *text).ok());
    EXPECT_EQ(testing::read_file(report), *text);
    EXPECT_TRUE(testing::temporary_file_names(artifacts).empty());
    EXPECT_EQ(names_in(artifacts), std::set<std::string>{report.filename().string()});
  }
  const auto old_bytes = platform::read_up_to(reader->get(), 1 << 20);
  ASSERT_TRUE(old_bytes.ok());
  EXPECT_EQ(old_bytes.value(), first);
}

TEST_P(ReportPublishTest, AFolderInTheReportsPlaceIsNeitherReplacedNorMoved) {
  const auto inside = workspace.write("artifacts/zuvo-performance-Ab12Cd.json/notes.txt", "kept");

  const auto written = write_performance_report(report, "{}\n");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().single_line().find("Is a directory"), std::string::npos) << written.error().single_line();
  EXPECT_TRUE(fs::is_directory(report));
  EXPECT_EQ(testing::read_file(inside), "kept");
  EXPECT_EQ(names_in(artifacts), std::set<std::string>{report.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(ExchangeAndPlainRename, ReportPublishTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("PlainRename") : std::string("Exchange");
                         });

}  // namespace
}  // namespace zuvo
