/*
 * Checks that a CleanupCheck survives the trip to JSON text and back for the kinds in its table,
 * and that the reader also takes an array form and turns down an unknown kind.
 */
#include "video/cleanup_workflow/cleanup_check.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// Reports store these names, and the review reads them back.
TEST(CleanupCheckTest, EveryKindWritesItsNameAndReadsBack) {
  const struct {
    CleanupCheckKind kind;
    std::string_view name;
  } cases[] = {
      {CleanupCheckKind::filler_candidates_reviewed, "filler_candidates_reviewed"},
      {CleanupCheckKind::filler_candidates_deferred_intact, "filler_candidates_deferred_intact"},
      {CleanupCheckKind::selected_events_covered, "selected_events_covered"},
      {CleanupCheckKind::protected_word_boundaries, "protected_word_boundaries"},
      {CleanupCheckKind::rendered_boundary_words, "rendered_boundary_words"},
  };
  for (const auto& c : cases) {
    const CleanupCheck check{c.kind, false, {"first finding", "second finding"}};
    const std::string written = to_compact_json(write_record(check));
    // Compares the exact text, so a renamed key or a changed key order breaks the test even where
    // reading back would still work.
    EXPECT_EQ(written, R"({"kind":")" + std::string(c.name) +
                           R"(","passed":false,"details":["first finding","second finding"]})");
    const auto read = read_record<CleanupCheck>(Json::parse(written));
    ASSERT_TRUE(read.ok()) << read.error().single_line();
    EXPECT_EQ(*read, check) << c.name;
  }

  // In the array form position takes the place of the keys: kind, passed, details.
  const auto from_array = read_record<CleanupCheck>(Json::parse(R"(["selected_events_covered", true, []])"));
  ASSERT_TRUE(from_array.ok()) << from_array.error().single_line();
  EXPECT_EQ(*from_array, (CleanupCheck{CleanupCheckKind::selected_events_covered, true, {}}));

  // Just the beginning is compared, so the list of accepted kinds that follows can grow without
  // touching this test.
  const auto unknown = read_record<CleanupCheck>(Json::parse(R"({"kind":"fillers","passed":true,"details":[]})"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_TRUE(unknown.error().single_line().starts_with("unknown variant `fillers`, expected one of "))
      << unknown.error().single_line();
}

}  // namespace
}  // namespace zuvo
