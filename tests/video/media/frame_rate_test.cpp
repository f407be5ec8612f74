// What every render makes of a stream's stated frame rate.
#include "video/media/frame_rate.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// A rate is one number or two around a slash, and must lie from 1 to 240 with both ends allowed. A
// zero denominator is caught before the division, so 0/0 gets its own message, while 0/1 and inf
// parse and then fail the range check.
TEST(FrameRateTest, FrameRateText) {
  const struct {
    std::optional<std::string> text;
    double rate;          // when accepted
    const char* message;  // empty: accepted
  } cases[] = {
      {"30000/1001", 30000.0 / 1001.0, ""},
      {"25/1", 25, ""},
      {"24", 24, ""},
      {"239.5", 239.5, ""},
      {"240/1", 240, ""},
      {"1", 1, ""},
      {std::nullopt, 0, "FFprobe omitted the video frame rate"},
      {"0/0", 0, "video frame rate denominator is zero"},
      {"241", 0, "video frame rate is outside the supported range: 241"},
      {"1/2", 0, "video frame rate is outside the supported range: 1/2"},
      {"0/1", 0, "video frame rate is outside the supported range: 0/1"},
      {"inf", 0, "video frame rate is outside the supported range: inf"},
      {"30/x", 0, "invalid float literal"},
      {"30 ", 0, "invalid float literal"},
      {"/1", 0, "cannot parse float from empty string"},
  };
  for (const auto& c : cases) {
    const auto rate = parse_frame_rate(c.text);
    const std::string label = c.text.value_or("(none)");
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(rate.ok()) << label << ": " << rate.error().single_line();
      EXPECT_DOUBLE_EQ(*rate, c.rate) << label;
    } else {
      ASSERT_FALSE(rate.ok()) << label;
      EXPECT_EQ(rate.error().single_line(), c.message) << label;
    }
  }
}

// The same input is given one rate after another, so each check depends on the last assignment
// above it.
TEST(FrameRateTest, OneFrameIsTheInputsOwnAThirtiethForStillsOrOneSecondWithoutARate) {
  MediaInfo input;
  input.frame_rate = "30000/1001";
  EXPECT_DOUBLE_EQ(frame_seconds_of(input), 1001.0 / 30000);
  input.frame_rate = "0/0";
  // An unusable rate is no error here: the frame length falls back to one second, though
  // nominal_frame_rate fails for the same input.
  EXPECT_DOUBLE_EQ(frame_seconds_of(input), 1.0);
  // A Matroska clock stated as the rate of a stream that states none of its own.
  input.frame_rate = "1000/1";
  EXPECT_TRUE(states_clock_rate(input));
  EXPECT_DOUBLE_EQ(frame_seconds_of(input), 1.0 / 30);
  EXPECT_DOUBLE_EQ(nominal_frame_rate(input).value(), 30);
  // The top of the accepted range still counts as a real rate, so its frame is 1/240 s and not
  // 1/30.
  input.frame_rate = "240";
  EXPECT_FALSE(states_clock_rate(input));
  EXPECT_DOUBLE_EQ(frame_seconds_of(input), 1.0 / 240);
  EXPECT_DOUBLE_EQ(nominal_frame_rate(input).value(), 240);
  // A slide talk at one picture a slide is a recording of stills too, read at the stand-in rate.
  input.frame_rate = "1/3";
  EXPECT_FALSE(states_clock_rate(input));
  EXPECT_TRUE(states_recording_of_stills(input));
  EXPECT_DOUBLE_EQ(frame_seconds_of(input), 1.0 / 30);
  EXPECT_EQ(nominal_frame_rate_text(input).value(), "30");
  // One frame a second is the lower edge and is kept as stated; only rates above zero and below it
  // count as stills.
  input.frame_rate = "1";
  EXPECT_FALSE(states_recording_of_stills(input));
  EXPECT_EQ(nominal_frame_rate_text(input).value(), "1");
  input.frame_rate = "0/1";
  EXPECT_FALSE(states_recording_of_stills(input));
  EXPECT_FALSE(nominal_frame_rate(input).ok());
  input.frame_rate = "0/0";
  EXPECT_FALSE(nominal_frame_rate(input).ok());
  input.frame_rate.reset();
  EXPECT_DOUBLE_EQ(frame_seconds_of(input), 1.0);
}

}  // namespace
}  // namespace zuvo
