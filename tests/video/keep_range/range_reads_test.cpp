#include "video/keep_range/range_reads.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

MediaInfo in_container(std::string format_name) {
  MediaInfo media;
  media.format_name = std::move(format_name);
  return media;
}

const MediaInfo kMp4 = in_container("mov,mp4,m4a,3gp,3g2,mj2");

TEST(RangeReadsTest, GapsLongerThanASeekStartReadsOfTheirOwn) {
  const std::vector<ClipRange> apart = {{180, 190}, {195, 200}, {1620, 1630}};
  EXPECT_EQ(plan_range_reads(apart, kMp4), (std::vector<RangeRead>{{{179}, 0, 2}, {{1619}, 2, 3}}));
  // Near the start there is nothing to seek past; a container that does not seek exactly
  // is read once, from its start.
  EXPECT_EQ(plan_range_reads(std::vector<ClipRange>{{1.5, 3}, {100, 101}}, kMp4),
            (std::vector<RangeRead>{{{}, 0, 1}, {{99}, 1, 2}}));
  EXPECT_EQ(plan_range_reads(apart, in_container("mpegts")), (std::vector<RangeRead>{{{}, 0, 3}}));
  // A gap of exactly the threshold is decoded through.
  EXPECT_EQ(plan_range_reads(std::vector<ClipRange>{{20, 21}, {21 + kSeekGapSeconds, 40}}, kMp4).size(), 1u);
}

TEST(RangeReadsTest, TooManyGroupsShareReadsAcrossTheirShortestGaps) {
  std::vector<ClipRange> ranges;
  // Gaps of 100 s, but the fourth is 50 s: the one gap left undivided.
  double at = 10;
  for (std::size_t i = 0; i <= kMaxRangeReads; ++i) {
    ranges.push_back({at, at + 1});
    at += i == 3 ? 51 : 101;
  }
  const auto reads = plan_range_reads(ranges, kMp4);
  ASSERT_EQ(reads.size(), kMaxRangeReads);
  EXPECT_EQ(reads[3], (RangeRead{{312}, 3, 5}));
  EXPECT_EQ(reads.back().end, ranges.size());
}

}  // namespace
}  // namespace zuvo
