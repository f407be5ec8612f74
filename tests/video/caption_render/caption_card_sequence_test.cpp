// The cards' image sequence: links under the card numbers after the first, and the image2
// pattern of a folder whose path holds "%".
#include "video/caption_render/caption_card_sequence.h"

#include <gtest/gtest.h>

#include "support/temp_workspace.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// FFmpeg's image2 reader treats "%" as the start of a number, so those in the folder are doubled
// and only the last "%d" is left to be filled in.
TEST(CaptionCardSequenceTest, PatternKeepsAPercentInTheFolder) {
  const struct {
    fs::path folder;
    std::string pattern;
  } cases[] = {
      {"/tmp/zuvo-a1/card-sequence", "/tmp/zuvo-a1/card-sequence/%d.png"},
      {"/tmp/100%/x%d", "/tmp/100%%/x%%d/%d.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(card_sequence_pattern(c.folder), c.pattern) << c.folder;
}

TEST(CaptionCardSequenceTest, LinksTheCardsAfterTheFirstUnderTheirNumbers) {
  testing::TempWorkspace workspace;
  std::vector<CaptionCard> cards(3);
  // No image is written: a symbolic link may point at a missing file, and the test reads only the
  // links.
  for (std::size_t i = 0; i < cards.size(); ++i) cards[i].image_path = workspace.path("caption-" + std::to_string(i));

  const fs::path lone = workspace.path("lone");
  ASSERT_TRUE(link_card_sequence({cards.front()}, lone).ok());
  EXPECT_FALSE(fs::exists(lone)) << "one card needs no sequence";

  const fs::path folder = workspace.path("card-sequence");
  ASSERT_TRUE(link_card_sequence(cards, folder).ok());
  EXPECT_EQ(fs::read_symlink(folder / "1.png"), cards[1].image_path);
  EXPECT_EQ(fs::read_symlink(folder / "2.png"), cards[2].image_path);
  // Three cards give two entries, as the first card is an input of its own and gets no link.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

  // A second call for the same folder is refused, so each render needs a folder that has not been
  // linked before.
  const auto again = link_card_sequence(cards, folder);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), ErrorKind::already_exists);
}

}  // namespace
}  // namespace zuvo
