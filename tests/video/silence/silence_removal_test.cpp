/*
 * Checks the arithmetic that turns detected silences into the ranges to keep, the bounds on the
 * padding, and the JSON built from a finished render. No media is read: the silences and the
 * render result are written out by hand. The range cases go through kept, which reduces the
 * returned ranges to start and end pairs that a table can state as literals.
 */
#include "video/silence/silence_removal.h"

#include <gtest/gtest.h>

#include <limits>

#include "video/keep_range/keep_range_render.h"

namespace zuvo {
namespace {

using Ranges = std::vector<std::pair<double, double>>;

Ranges kept(std::vector<SilenceInterval> silences, double padding, double duration) {
  Ranges out;
  for (const auto& range : kept_ranges_outside_silences(std::move(silences), padding, duration)) {
    out.emplace_back(range.start_seconds, range.end_seconds);
  }
  return out;
}

// Derives the length from the edges, so no case can state one that disagrees with them: silence(1,
// 2.5) is 1.5 s long.
SilenceInterval silence(double start, double end) { return {start, end, end - start}; }

// Padding shrinks a silence from both sides before it is cut out. With 0.1, a silence from 1 to
// 2.5 is removed only from 1.1 to 2.4. With 0.2, one from 1 to 1.3 would run from 1.2 to 1.1, so
// nothing is removed. An input that is silent throughout, with no padding, comes back whole and
// not as an empty list.
TEST(KeptRangesTest, KeepsTheSoundAroundPaddedSilences) {
  const struct {
    const char* name;
    std::vector<SilenceInterval> silences;
    double padding;
    double duration;
    Ranges expected;
  } cases[] = {
      {"no silence keeps the whole input", {}, 0.1, 4.9, {{0, 4.9}}},
      {"one silence with padding", {silence(1, 2.5)}, 0.1, 4.9, {{0, 1.1}, {2.4, 4.9}}},
      {"unsorted silences are sorted", {silence(3.5, 4.5), silence(1, 2)}, 0, 6, {{0, 1}, {2, 3.5}, {4.5, 6}}},
      {"whole input silent without padding", {silence(0, 5)}, 0, 5, {{0, 5}}},
      {"whole input silent with padding keeps both ends", {silence(0, 5)}, 0.1, 5, {{0, 0.1}, {4.9, 5}}},
      {"padding over half a silence skips it", {silence(1, 1.3)}, 0.2, 4, {{0, 4}}},
      {"silence at the start", {silence(0, 1)}, 0, 3, {{1, 3}}},
      {"silence at the end", {silence(2, 3)}, 0, 3, {{0, 2}}},
      {"sound under 0.02 s between removals goes", {silence(1, 2), silence(2.015, 3)}, 0, 4, {{0, 1}, {3, 4}}},
      {"exactly 0.02 s of sound stays", {silence(0.02, 1)}, 0, 2, {{0, 0.02}, {1, 2}}},
      {"sound under 0.02 s at the start goes", {silence(0.01, 1)}, 0, 2, {{1, 2}}},
  };
  for (const auto& c : cases) {
    const Ranges got = kept(c.silences, c.padding, c.duration);
    // The loop below indexes both lists with one counter, so unequal sizes must end the test here.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9) << c.name << " range " << i;
      EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9) << c.name << " range " << i;
    }
  }
}

TEST(KeptRangesTest, PaddingIsCheckedInclusively) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double good : {0.0, 0.1, 2.0}) EXPECT_TRUE(check_silence_padding(good).ok()) << good;
  // NaN compares false with every bound, so it is listed to show that it does not slip through the
  // range check.
  for (const double bad : {-0.01, 2.5, nan, std::numeric_limits<double>::infinity()}) {
    const auto checked = check_silence_padding(bad);
    ASSERT_FALSE(checked.ok()) << bad;
    EXPECT_EQ(checked.error().single_line(), "padding_seconds must be between 0 and 2");
  }
}

TEST(RemoveSilenceResultTest, KeysInOrderWithTheEncoderBesideTheAcceleration) {
  KeepRangeRender render;
  render.input_path = "media/talk.mov";
  render.output_path = ".marlet/artifacts/tight.mp4";
  render.input_duration_seconds = 4.9;
  render.output_duration_seconds = 3.6;
  render.kept_ranges = {{0, 1.1}, {2.4, 4.9}};
  render.removed_seconds = 1.3;
  render.audio_fade_ms = 5;
  // JSON has no NaN, so the second fade must come out as null.
  render.applied_audio_fade_seconds = {0.005, std::numeric_limits<double>::quiet_NaN()};
  render.acceleration.inputs = {{"media/talk.mov", AccelerationBackend::cpu, "no VideoToolbox"}};
  render.encoder = {"libx264", false, "probe failed"};

  const OrderedJson result = remove_silence_result_json(render);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  // Comparing lists, not sets, fixes the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"audio_fade_ms", "applied_audio_fade_seconds", "acceleration", "encoder",
                                            "input_path", "output_path", "input_duration_seconds",
                                            "output_duration_seconds", "kept_ranges", "removed_seconds"}));
  EXPECT_EQ(to_compact_json(result["applied_audio_fade_seconds"]), "[0.005,null]");
  EXPECT_EQ(to_compact_json(result["audio_fade_ms"]), "5");
  EXPECT_FALSE(result["acceleration"].contains("encoder"));
  EXPECT_EQ(to_compact_json(result["encoder"]),
            R"({"codec":"libx264","hardware_accelerated":false,"fallback_reason":"probe failed"})");
  EXPECT_EQ(to_compact_json(result["kept_ranges"]),
            R"([{"start_seconds":0.0,"end_seconds":1.1},{"start_seconds":2.4,"end_seconds":4.9}])");
}

}  // namespace
}  // namespace zuvo
