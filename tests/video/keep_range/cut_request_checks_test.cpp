/*
 * Checks three rules for a cut request: the container its output name selects, the audio codec
 * that goes with that name, and the longest edge fade. One table drives both name lookups, so they
 * are compared on the same names.
 */
#include "video/keep_range/cut_request_checks.h"

#include "video/encoding/audio_encoding.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(CutRequestChecksTest, ContainerAndAudioCodecFollowTheExtensionInAnyCase) {
  const struct {
    const char* name;
    std::optional<CutContainer> container;
    const char* audio_codec;
  } cases[] = {
      {"cut.mp4", CutContainer::mp4, "aac"},  {"cut.MP4", CutContainer::mp4, "aac"},
      {"cut.mov", CutContainer::mov, "alac"}, {"cut.MOV", CutContainer::mov, "alac"},
      {"voice.M4a", CutContainer::m4a, "aac"}, {"cut.mkv", std::nullopt, "aac"},
      {"cut", std::nullopt, "aac"},            {"cut.mov.txt", std::nullopt, "aac"},
  };
  for (const auto& c : cases) {
    const auto container = cut_output_container(c.name);
    if (c.container) {
      ASSERT_TRUE(container.ok()) << c.name;
      EXPECT_EQ(*container, *c.container) << c.name;
    } else {
      ASSERT_FALSE(container.ok()) << c.name;
      EXPECT_EQ(container.error().single_line(), "cut output_name must end with .mp4, .mov or .m4a");
    }
    // This lookup has no failure of its own: cut.mkv, refused as a container just above, still
    // gets aac.
    EXPECT_EQ(audio_codec_for_output(c.name), c.audio_codec) << c.name;
  }
  EXPECT_EQ(audio_codec_for_output("/w/.marlet/artifacts/a.MoV"), "alac");
  EXPECT_TRUE(check_audio_fade_ms(200).ok());
  EXPECT_EQ(check_audio_fade_ms(201).error().single_line(), "audio_fade_ms must be between 0 and 200");
}

}  // namespace
}  // namespace zuvo
