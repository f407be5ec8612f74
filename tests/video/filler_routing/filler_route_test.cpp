// Routing one primed filler over synthetic samples: square bursts of a known RMS level.
#include "video/filler_routing/filler_route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "video/audio_review/synthetic_speech_samples.h"

namespace zuvo {
namespace {

using testing::spoken_word;

// `level` (RMS of full scale) over [from, to) seconds, alternating in sign.
void add_level(std::vector<std::int16_t>& samples, double from, double to, double level) {
  // Alternating +value and -value have the same square, so the RMS of any stretch is the level
  // itself, up to rounding: 0.5 gives ±16384. The level must stay below 1, since 32768 does not
  // fit in 16 bits.
  const auto value = static_cast<std::int16_t>(std::lround(level * 32768));
  const auto end = static_cast<std::size_t>(std::lround(to * 16000));
  // Positions are seconds times 16000 with the end left out, so 1.0 to 1.2 fills samples 16000 to
  // 19199. Samples are overwritten without a bounds check: a span must end within the vector.
  for (auto i = static_cast<std::size_t>(std::lround(from * 16000)); i < end; ++i) {
    samples[i] = static_cast<std::int16_t>(i % 2 ? -value : value);
  }
}

// Two seconds of silence, or of `floor`, with a burst of `peak` over each span.
std::vector<std::int16_t> bursts(std::vector<std::pair<double, double>> spans, double peak = 0.5, double floor = 0) {
  std::vector<std::int16_t> samples(32000, 0);
  // The floor goes in first because add_level replaces samples; painted after the bursts it would
  // wipe them out.
  if (floor > 0) add_level(samples, 0, 2, floor);
  for (const auto& [from, to] : spans) add_level(samples, from, to, peak);
  return samples;
}

TranscriptWord scored(std::string text, double start, double end, std::optional<double> confidence) {
  auto word = spoken_word("w000001", std::move(text), start, end);
  word.confidence = confidence;
  return word;
}

TEST(FillerRouteTest, RoutesByConfidenceAgreementAndIsland) {
  const std::vector<TranscriptWord> none;
  // Agreement does not need the same filler: this "um" confirms the "uh" rows below. It does need
  // the same stretch of time: the row with a word at 0.0 to 0.2 s gets no agreement from it, so
  // the row after that brings its own "um".
  const std::vector<TranscriptWord> agreeing{scored("um", 1.0, 1.2, 0.9)};
  // The window reaches 0.25 s past the word on both sides, in 10 ms frames. Frame 25 starts at
  // 0.75 + 0.25 = 1.0 and frame 44 ends at 1.2; the margin widens that to 0.99 and 1.21.
  const auto island = bursts({{1.0, 1.2}});
  // Window [0.75, 1.45): frames 25..44 are loud, one frame of margin each side.
  const ClipRange island_range{0.99, 1.21};
  // A retained row reports no range and no separation even over a clear island, though its
  // identity flag is still worked out, as the row without a confidence shows. A gap of 30 ms
  // splits the sound and leaves no range; 20 ms is bridged. The word "well" from 1.18 s overlaps
  // the island's end at 1.21, which keeps the range but clears separation. With a floor of 0.006
  // over a threshold of 0.005 the whole window is loud, so no island stands out.
  const struct {
    const char* name;
    TranscriptWord word;
    std::vector<TranscriptWord> ordinary;
    std::vector<std::int16_t> samples;
    std::string route;
    std::optional<ClipRange> range;
    bool identity, separated;
  } cases[] = {
      {"confidence 0.2 is reviewed", scored("um", 1.0, 1.2, 0.2), none, island, "review", island_range, false, true},
      {"confidence 0.1999 is retained", scored("um", 1.0, 1.2, 0.1999), none, island, "retain", {}, false, false},
      {"no confidence is retained", scored("um", 1.0, 1.2, {}), agreeing, island, "retain", {}, true, false},
      {"not a filler is retained", scored("so", 1.0, 1.2, 0.9), none, island, "retain", {}, false, false},
      {"ending past the samples is retained", scored("um", 1.9, 2.01, 0.9), none, island, "retain", {}, false, false},
      {"0.8, agreement and island", scored("uh", 1.0, 1.2, 0.8), agreeing, island, "shadow_auto", island_range, true,
       true},
      {"0.79 with the same evidence", scored("uh", 1.0, 1.2, 0.79), agreeing, island, "review", island_range, true,
       true},
      {"agreement needs an ordinary score of 0.8", scored("uh", 1.0, 1.2, 0.9), {scored("um", 1.0, 1.2, 0.79)}, island,
       "review", island_range, false, true},
      {"a non-filler ordinary word over the island", scored("um", 1.0, 1.2, 0.9),
       {scored("um", 1.0, 1.2, 0.9), scored("well", 1.18, 1.5, 0.9)}, island, "review", island_range, true, false},
      // The window clamps to 0: an island in the first 30 ms of it gives no range.
      {"island from 20 ms", scored("um", 0.0, 0.2, 0.9), agreeing, bursts({{0.02, 0.2}}), "review", {}, false, false},
      {"island from 30 ms", scored("um", 0.0, 0.2, 0.9), {scored("um", 0.0, 0.2, 0.9)}, bursts({{0.03, 0.2}}),
       "shadow_auto", ClipRange{0.02, 0.21}, true, true},
      {"bursts 30 ms apart", scored("um", 1.0, 1.2, 0.9), agreeing, bursts({{1.0, 1.08}, {1.11, 1.2}}), "review", {},
       true, false},
      {"bursts 20 ms apart", scored("um", 1.0, 1.2, 0.9), agreeing, bursts({{1.0, 1.08}, {1.10, 1.2}}), "shadow_auto",
       island_range, true, true},
      {"peak 0.009", scored("um", 1.0, 1.2, 0.9), agreeing, bursts({{1.0, 1.2}}, 0.009), "review", {}, true, false},
      // Peak 0.05: threshold 0.005, so a floor of 0.004 is quiet and one of 0.006 is not.
      {"peak 0.05 over 0.004", scored("um", 1.0, 1.2, 0.9), agreeing, bursts({{1.0, 1.2}}, 0.05, 0.004), "shadow_auto",
       island_range, true, true},
      {"peak 0.05 over 0.006", scored("um", 1.0, 1.2, 0.9), agreeing, bursts({{1.0, 1.2}}, 0.05, 0.006), "review", {},
       true, false},
      // Peak 0.5: the threshold stops at 0.01.
      {"peak 0.5 over 0.009", scored("um", 1.0, 1.2, 0.9), agreeing, bursts({{1.0, 1.2}}, 0.5, 0.009), "shadow_auto",
       island_range, true, true},
      {"peak 0.5 over 0.011", scored("um", 1.0, 1.2, 0.9), agreeing, bursts({{1.0, 1.2}}, 0.5, 0.011), "review", {},
       true, false},
      {"an island beside the word", scored("um", 1.3, 1.4, 0.9), {scored("um", 1.3, 1.4, 0.9)},
       bursts({{1.05, 1.2}}), "review", {}, true, false},
  };
  for (const auto& c : cases) {
    const auto routing = filler_route_reason(c.word, c.ordinary, c.samples);
    EXPECT_EQ(routing.route, c.route) << c.name;
    EXPECT_EQ(routing.identity_agreement, c.identity) << c.name;
    EXPECT_EQ(routing.boundary_separated, c.separated) << c.name;
    // The word's score is handed through as it came, also on retained rows, and an absent
    // confidence stays absent.
    EXPECT_EQ(routing.token_score, c.word.confidence) << c.name;
    // Stops the test on a mismatch, because the lines below dereference both ranges.
    ASSERT_EQ(routing.acoustic_range.has_value(), c.range.has_value()) << c.name;
    if (c.range) {
      EXPECT_NEAR(routing.acoustic_range->start_seconds, c.range->start_seconds, 1e-9) << c.name;
      EXPECT_NEAR(routing.acoustic_range->end_seconds, c.range->end_seconds, 1e-9) << c.name;
    }
    const auto* reason = c.route == "retain"        ? "not requested, weak or invalid evidence"
                         : c.route == "shadow_auto" ? "two correlated ASR passes and isolated energy island; shadow "
                                                      "proposal only, not calibrated cut authority"
                                                    : "identity or boundary unresolved; human review required";
    EXPECT_EQ(routing.reason, reason) << c.name;
  }
}

TEST(FillerRouteTest, JsonKeysAndNulls) {
  // The comparison is on text, so it also pins the alphabetical key order and the short number
  // form, 0.8 and 1.21.
  const FillerRouting with_range{"shadow_auto", 0.8, true, ClipRange{0.99, 1.21}, true, "r"};
  EXPECT_EQ(to_compact_json(filler_routing_to_value(with_range)),
            R"({"acoustic_range":{"end_seconds":1.21,"start_seconds":0.99},"boundary_separated":true,)"
            R"("identity_agreement":true,"reason":"r","route":"shadow_auto","token_score":0.8})");
  // Two kinds of missing value: NaN has no JSON form and an empty optional holds nothing. Both
  // come out as null with their keys kept.
  const FillerRouting bare{"retain", std::nan(""), false, std::nullopt, false, "x"};
  EXPECT_EQ(to_compact_json(filler_routing_to_value(bare)),
            R"({"acoustic_range":null,"boundary_separated":false,"identity_agreement":false,"reason":"x",)"
            R"("route":"retain","token_score":null})");
}

TEST(FillerRouteTest, CountRouteCountsOnlyExactRoutesInObjects) {
  // The two plain "review" objects count. Different case or a trailing space does not match, and
  // the last four, with routing as a string, no routing, an array, or a null route, have to be
  // passed over without an error.
  const std::vector<Json> events{
      Json{{"routing", {{"route", "review"}}}},
      Json{{"routing", {{"route", "review"}}}},
      Json{{"routing", {{"route", "shadow_auto"}}}},
      Json{{"routing", {{"route", "Review"}}}},
      Json{{"routing", {{"route", "review "}}}},
      Json{{"routing", "review"}},
      Json{{"route", "review"}},
      Json::array({"review"}),
      Json{{"routing", {{"route", nullptr}}}},
  };
  EXPECT_EQ(count_route(events, "review"), 2u);
  EXPECT_EQ(count_route(events, "shadow_auto"), 1u);
  EXPECT_EQ(count_route(events, "retain"), 0u);
}

}  // namespace
}  // namespace zuvo
