// The length a call works on: the header's, unless what the file holds says otherwise.
#include "video/media/stream_ends.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

MediaInfo stating(double seconds, bool video = true) {
  MediaInfo media;
  media.path = "take.mp4";
  media.duration_seconds = seconds;
  media.has_video = video;
  media.has_audio = true;
  if (video) media.frame_rate = "60/1";
  return media;
}

TEST(StreamEndsTest, AHeaderThatDisagreesWithTheContentGivesWayToIt) {
  const struct {
    const char* name;
    MediaInfo media;
    StreamEnds ends;
    double duration;
    std::optional<double> stated;
  } cases[] = {
      // At 60 fps an AAC track still outlasts the picture by its last frame: that agrees.
      {"a sound a few milliseconds past the picture", stating(5.0), {5.0, 5.021}, 5.0, std::nullopt},
      {"a forged length", stating(1e9), {5.0, 5.021}, 5.021, 1e9},
      {"a length cut down in the header", stating(1.0), {6.0, 6.0}, 6.0, 1.0},
      {"the picture outlasting the sound", stating(1e9), {7.0, 4.0}, 7.0, 1e9},
      {"sound alone", stating(1e9, false), {std::nullopt, 3.0}, 3.0, 1e9},
      {"sound alone, within an audio frame", stating(3.02, false), {std::nullopt, 3.0}, 3.02, std::nullopt},
      // A file cut short after its index lists nothing at its end: nothing to go by.
      {"nothing listed", stating(4.0), {}, 4.0, std::nullopt},
  };
  for (const auto& c : cases) {
    MediaInfo media = c.media;
    bound_by_content(media, c.ends);
    EXPECT_DOUBLE_EQ(media.duration_seconds, c.duration) << c.name;
    EXPECT_EQ(media.stated_duration_seconds, c.stated) << c.name;
  }
}

TEST(StreamEndsTest, ARefusalOfATimePastWhatTheFileHoldsNamesBothLengths) {
  MediaInfo media = stating(1e9);
  const Status refused = refusal("range 0 exceeds media duration 5.021");
  EXPECT_EQ(noting_stated_length(refused, media, 7).error().single_line(), "range 0 exceeds media duration 5.021");
  bound_by_content(media, {5.0, 5.021});
  EXPECT_EQ(stated_length_note(media), "take.mp4 holds 5.021 seconds of media, but its header states 1000000000 seconds");
  EXPECT_EQ(noting_stated_length(refused, media, 7).error().single_line(),
            "take.mp4 holds 5.021 seconds of media, but its header states 1000000000 seconds: range 0 exceeds media "
            "duration 5.021");
  // A refusal of times inside what the file holds is about something else.
  const Status too_short = refusal("B-roll placement 0 must be longer than two transition fades");
  EXPECT_EQ(noting_stated_length(too_short, media, 2).error().single_line(), too_short.error().single_line());
  // Only a refusal of the caller's input is about its times.
  EXPECT_EQ(noting_stated_length(Status(Error("ffmpeg failed")), media, 7).error().single_line(), "ffmpeg failed");
  EXPECT_TRUE(noting_stated_length(Status{}, media, 7).ok());
  EXPECT_EQ(latest_end_seconds(std::vector<ClipRange>{{0, 2}, {3, 4.5}, {1, 2}}), 4.5);
}

}  // namespace
}  // namespace zuvo
