// The checks and names of frame extraction, and its FFmpeg command line.
#include <gtest/gtest.h>

#include <limits>

#include "support/outcome_text.h"
#include "video/frames/frame_command.h"
#include "video/frames/frame_extraction.h"
#include "video/frames/output_prefix.h"

namespace zuvo {
namespace {

using testing::status_text;

// Checks the rules a frame request must meet and the file names and FFmpeg arguments built from
// it, without running FFmpeg. The rule tests are tables that turn each returned status into text,
// "ok" or the exact message, so rewording a message breaks them. The command tests compare
// argument lists in order, because FFmpeg applies options to the file that follows them.
TEST(OutputPrefixTest, AcceptsOnlyShortSafeAsciiNames) {
  const std::string refused = "output_prefix must use only letters, numbers, dash, or underscore";
  const struct {
    std::string prefix;
    std::string expected;
  } cases[] = {
      {"my_clip-2", "ok"},
      {std::string(80, 'a'), "ok"},
      {std::string(81, 'a'), refused},
      {"", refused},
      {"my clip", refused},
      {"caf\xc3\xa9", refused},
      {"clip.v2", refused},
      {"../up", refused},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(check_output_prefix(c.prefix)), c.expected) << c.prefix;
}

// Both limits are tried at the boundary and one past it. Thirteen frames are refused without a
// sheet and accepted with one, and zero is refused either way.
TEST(FrameChecksTest, CountLimitsDependOnTheSheet) {
  const struct {
    std::size_t count;
    bool sheet;
    std::string expected;
  } cases[] = {
      {12, false, "ok"},
      {13, false, "timestamps_seconds must contain between 1 and 12 values"},
      {0, false, "timestamps_seconds must contain between 1 and 12 values"},
      {13, true, "ok"},
      {36, true, "ok"},
      {37, true, "timestamps_seconds must contain between 1 and 36 values"},
      {0, true, "timestamps_seconds must contain between 1 and 36 values"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(check_frame_count(c.count, c.sheet)), c.expected) << c.count;
}

TEST(FrameChecksTest, TimesMustLieInsideTheVideo) {
  // Every ordered comparison with NaN is false, so a check written only as "below 0 or at least
  // the duration" would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<double> times;
    double duration;
    std::string expected;
  } cases[] = {
      {{0, 10}, 10.01, "ok"},
      {{0, 12.5}, 10.01, "timestamp 12.5 is outside video duration 0..10.01"},
      // The duration itself is past the last frame.
      {{10}, 10, "timestamp 10 is outside video duration 0..10"},
      {{1, -0.5}, 10, "timestamp -0.5 is outside video duration 0..10"},
      {{nan}, 10, "timestamp NaN is outside video duration 0..10"},
      {{inf}, 10, "timestamp inf is outside video duration 0..10"},
  };
  // One bad time refuses the whole list, and the message names that time: {1, -0.5} reports -0.5,
  // not the valid 1.
  for (const auto& c : cases) EXPECT_EQ(status_text(check_frame_times(c.times, c.duration)), c.expected);
}

// Both name functions take the same one-based frame number, but the tile name subtracts one: 12
// gives "11.png". Two digits are a minimum width, so 100 is written in full.
TEST(FrameCommandTest, NamesCountFromOneAndTilesFromZero) {
  EXPECT_EQ(frame_file_name("clip", 1), "clip-01.jpg");
  EXPECT_EQ(frame_file_name("clip", 36), "clip-36.jpg");
  EXPECT_EQ(frame_file_name("clip", 100), "clip-100.jpg");
  EXPECT_EQ(tile_file_name(1), "00.png");
  EXPECT_EQ(tile_file_name(12), "11.png");
  EXPECT_EQ(contact_sheet_file_name("clip"), "clip-sheet.png");
}

// One FrameRun is changed step by step, so each later block keeps the earlier settings. With no
// tile set, the JPEG is the only output. "-ss" stands before "-i", which makes FFmpeg seek in the
// input instead of decoding and dropping everything up to the time.
TEST(FrameCommandTest, OneRunWritesTheJpegAndTheTile) {
  FrameRun run;
  run.timestamp_seconds = 1.25;
  run.decoding = {"media/in.mp4", AccelerationBackend::cpu, "no VideoToolbox"};
  run.input = "/w/media/in.mp4";
  run.jpeg = "/w/.marlet/artifacts/p-01.jpg";
  EXPECT_EQ(frame_extraction_args(run),
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-y", "-ss", "1.250000", "-loglevel",
                                      "+level+debug", "-nostats", "-hwaccel", "none", "-i", "/w/media/in.mp4", "-map",
                                      "0:v:0", "-frames:v", "1", "-q:v", "2", "-update", "1",
                                      "/w/.marlet/artifacts/p-01.jpg"}));

  run.decoding.backend = AccelerationBackend::videotoolbox;
  run.tile = "/tmp/.tmpAbC123/00.png";
  const auto args = frame_extraction_args(run);
  // Index 9 is the value after "-hwaccel", which was "none" for the CPU backend; adding an
  // argument before it shifts this index.
  EXPECT_EQ(args[9], "videotoolbox");
  // No "-noautorotate": frames come out as displayed.
  EXPECT_EQ(std::count(args.begin(), args.end(), "-noautorotate"), 0);
  // The last nine arguments are the tile's own output. It repeats "-map" and "-frames:v" because
  // FFmpeg's output options do not carry over from one output file to the next.
  EXPECT_EQ(std::vector<std::string>(args.end() - 9, args.end()),
            (std::vector<std::string>{"-map", "0:v:0", "-frames:v", "1", "-vf",
                                      "scale=480:480:force_original_aspect_ratio=decrease", "-update", "1",
                                      "/tmp/.tmpAbC123/00.png"}));

  // A picture whose pixels are not square is written in square ones at the size it is shown,
  // and its tile made from that.
  run.square_pixels = FrameSize{1024, 576};
  // The tile is still set, so the last 16 arguments cover the end of the JPEG output (7) and the
  // whole tile output (9). The order inside the tile's filter matters: 1024x576 with square pixels
  // comes first, and fitting that into 480x480 then gives 480x270 in the shape the picture is
  // shown.
  const auto square = frame_extraction_args(run);
  EXPECT_EQ(std::vector<std::string>(square.end() - 16, square.end()),
            (std::vector<std::string>{"-q:v", "2", "-vf", "scale=1024:576,setsar=1", "-update", "1",
                                      "/w/.marlet/artifacts/p-01.jpg", "-map", "0:v:0", "-frames:v", "1", "-vf",
                                      "scale=1024:576,setsar=1,scale=480:480:force_original_aspect_ratio=decrease",
                                      "-update", "1", "/tmp/.tmpAbC123/00.png"}));
}

}  // namespace
}  // namespace zuvo
