/*
 * Checks the arguments of a whole-second input seek, the container names that select a family, and
 * the shift of later times by the same seek.
 */
#include "video/ffmpeg/input_seek.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zuvo {
namespace {

TEST(InputSeekTest, SeekArgsAndContainerFamilies) {
  EXPECT_EQ(input_seek_args({}), std::vector<std::string>{});
  EXPECT_EQ(input_seek_args({1738}), (std::vector<std::string>{"-ss", "1738"}));
  EXPECT_TRUE(is_matroska_family("matroska,webm"));
  EXPECT_FALSE(is_matroska_family("mov,mp4,m4a,3gp,3g2,mj2"));
  EXPECT_TRUE(is_quicktime_family("mov,mp4,m4a,3gp,3g2,mj2"));
  EXPECT_FALSE(is_quicktime_family("mpegts"));
}

TEST(InputSeekTest, TimesMoveBackByTheSeekWithTheirDigitsAsWritten) {
  // The seek is taken from the whole seconds and the fraction is copied as text, because 7.3 - 7
  // in doubles gives 0.2999999999999998.
  const struct {
    std::string text;
    std::uint64_t seek;
    std::string moved;
  } cases[] = {
      {"1739.970000", 1738, "1.970000"},
      // The digits FFmpeg reads, not those of the double 7.3 - 7.
      {"7.3", 7, "0.3"},
      {"7.29999999999999982", 6, "1.29999999999999982"},
      {"12", 11, "1"},
      {"0.500000", 0, "0.500000"},
  };
  for (const auto& c : cases) EXPECT_EQ(seconds_after_seek(c.text, {c.seek}), c.moved) << c.text;
  // A time before the seek would turn negative, so it throws.
  EXPECT_THROW(seconds_after_seek("1.5", {2}), std::logic_error);
}

}  // namespace
}  // namespace zuvo
