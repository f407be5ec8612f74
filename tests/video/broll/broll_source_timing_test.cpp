/*
 * Checks how FFprobe's compact answers about a B-roll file become microsecond timings, and how
 * those decide where reading starts. The answers are literal strings, so no media is opened. A
 * parsed timing goes on to broll_seek_point, which returns a window's start unchanged when no
 * keyframes are listed and otherwise works from their shown and decoded times. A separate pair
 * builds the command that asks for a concat list's start and parses its reply.
 */
#include "video/broll/broll_source_timing.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(BrollSourceTimingTest, AnMp4CountsFromTheFilesStartAndListsNoKeyframes) {
  // The video starts 21,333 us in, yet read_start_us stays at the file's 0, unlike the MPEG case
  // below, where it follows the video.
  const auto timing = parse_broll_timing(
      "stream|time_base=1/15360|start_time=0.021333\nformat|format_name=mov,mp4,m4a,3gp,3g2,mj2|start_time=0.000000\n");
  ASSERT_TRUE(timing.ok()) << timing.error().single_line();
  EXPECT_EQ(timing->time_base.den, 15360);
  EXPECT_EQ(timing->video_start_us, 21'333);
  EXPECT_EQ(timing->read_start_us, 0);
  EXPECT_FALSE(timing->keyframes_listed);
  EXPECT_EQ(broll_seek_point(*timing, 4'000'000), 4'000'000);
}

TEST(BrollSourceTimingTest, AnMpegStreamCountsFromItsVideoAndSeeksFromKeyframes) {
  // The program stream's sound starts before its picture; some keyframes carry no
  // presentation time, and are shown the stream's longest delay (0.066667 s) after decoding.
  const auto timing = parse_broll_timing(
      "packet|pts_time=0.533333|dts_time=0.500000|flags=K_\n"
      "packet|pts_time=0.600000|dts_time=0.533333|flags=__\n"
      "packet|pts_time=N/A|dts_time=1.933333|flags=K_\n"
      "packet|pts_time=N/A|dts_time=3.433333|flags=K_|side_data|\n"
      "stream|time_base=1/90000|start_time=0.533333\n"
      "format|format_name=mpeg|start_time=0.500000\n");
  ASSERT_TRUE(timing.ok()) << timing.error().single_line();
  EXPECT_EQ(timing->file_start_us, 500'000);
  EXPECT_EQ(timing->read_start_us, 533'333);
  // Four packets give three keyframes, as the second lacks the K flag. Its 0.600000 - 0.533333 =
  // 0.066667 s is still the longest delay, so the keyframe decoded at 1.933333 s counts as shown
  // at 2.000000 s.
  ASSERT_EQ(timing->keyframes.size(), 3u);
  EXPECT_EQ(timing->keyframes[1].shown_us, 2'000'000);
  EXPECT_EQ(timing->keyframes[1].decoded_us, 1'933'333);
  // A window shown from 2 s decodes from the keyframe shown at 2 s; one from 1.99 s from the first.
  EXPECT_EQ(broll_seek_point(*timing, 2'000'000), 1'933'333);
  EXPECT_EQ(broll_seek_point(*timing, 1'990'000), 500'000);
  // At 0.1 s no keyframe has been shown yet, the first being due at 0.533333 s, so the seek point
  // falls before the file's own start.
  EXPECT_EQ(broll_seek_point(*timing, 100'000), -500'000);
}

TEST(BrollSourceTimingTest, ContainersThatSeekToKeyframesThemselves) {
  for (const std::string_view name : {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi"}) {
    EXPECT_TRUE(seeks_land_on_keyframes(name)) << name;
  }
  for (const std::string_view name : {"mpeg", "mpegts", "mpegvideo", ""}) EXPECT_FALSE(seeks_land_on_keyframes(name)) << name;
}

TEST(BrollSourceTimingTest, ReorderedFramesLeaveRoomForTheFilesLength) {
  const struct {
    std::string answer;
    std::int64_t room_us;
  } cases[] = {
      // A slide talk with B-frames: a frame held back may come a slide or two after a read's end.
      {"stream|time_base=1/16384|start_time=0.000000|has_b_frames=2\nformat|format_name=mov|start_time=0|duration=12.000000\n",
       12'000'000},
      {"stream|time_base=1/16384|start_time=0.000000|has_b_frames=0\nformat|format_name=mov|start_time=0|duration=12.000000\n", 0},
      {"stream|time_base=3/1|start_time=0.000000\nformat|format_name=avi|start_time=0|duration=12.000000\n", 0},
  };
  // The room is the file's whole duration or nothing: has_b_frames=2 over 12 s gives 12,000,000,
  // while a count of 0 or no count gives 0.
  for (const auto& c : cases) {
    const auto timing = parse_broll_timing(c.answer);
    ASSERT_TRUE(timing.ok()) << timing.error().single_line();
    EXPECT_EQ(timing->reorder_room_us, c.room_us) << c.answer;
  }
}

TEST(BrollSourceTimingTest, TheListStartsWhereFfprobeSays) {
  const struct {
    std::string answer;
    std::optional<std::int64_t> start_us;  // none: refused
  } cases[] = {
      // An AAC track's priming, written before the file's start, starts the list.
      {"format|start_time=-0.021333\n", -21'333},
      {"format|start_time=0.000000\n", 0},
      {"format|start_time=N/A\n", 0},
      {"", 0},
      {"format|start_time=soon\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto start = parse_list_start(c.answer);
    // N/A and an empty answer both count as 0, but text that is no number is an error. The loop
    // must move on here, because a refused result has no value to compare.
    if (!c.start_us) {
      EXPECT_FALSE(start.ok()) << c.answer;
      continue;
    }
    ASSERT_TRUE(start.ok()) << c.answer << ": " << start.error().single_line();
    EXPECT_EQ(*start, *c.start_us) << c.answer;
  }
  const auto command = list_start_command("ffprobe", "/tmp/windows.ffconcat");
  EXPECT_EQ(command.args, (std::vector<std::string>{"-v", "error", "-f", "concat", "-i", "/tmp/windows.ffconcat",
                                                    "-show_entries", "format=start_time", "-of", "compact"}));
}

TEST(BrollSourceTimingTest, ATimeBaseIsRequired) {
  // Without a stream line there is no time base, and a valid format start does not make up for it.
  const auto timing = parse_broll_timing("format|format_name=mpeg|start_time=0.5\n");
  ASSERT_FALSE(timing.ok());
  EXPECT_EQ(timing.error().single_line(), "FFprobe omitted the B-roll time base");
}

}  // namespace
}  // namespace zuvo
