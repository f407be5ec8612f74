/*
 * Tests how a caption card finds its place in a frame, from validating avoid regions, through
 * detecting a collision, to choosing a position. Regions and cards meet in normalized coordinates
 * from 0 to 1, while placement results are whole pixels of the card's top left corner. The
 * placement tests build a request, run it with permission to move, and in several cases run it
 * again in exact mode, where the same conflict must become an error naming the nearest safe
 * centre. The last test covers the quoting of caption text, which those errors also show in
 * quotes.
 */
#include "captions/caption_placement.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "captions/quoted_caption_text.h"

namespace zuvo {
namespace {

// Defaults to a face region active from 0 to 10 seconds, which covers the 1 to 2 second cue that
// request_on sets. A placement test can therefore vary the rectangle alone and know the region is
// active.
AvoidRegion region_at(NormalizedRect rect, AvoidRegionKind kind = AvoidRegionKind::face, double start = 0,
                      double end = 10) {
  return {start, end, kind, rect};
}

TEST(AvoidRegionCheck, EachRegionMustSitInTheTimelineAndTheFrame) {
  const double duration = 5.0;
  // Ordinary comparisons with NaN are false, so a check written as "reject if below or above"
  // would let it through. The cases put it in a time and in a coordinate to show that both are
  // refused.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<AvoidRegion> regions;
    std::string message;  // empty: accepted
  };
  const NormalizedRect whole{0, 0, 1, 1};
  const std::vector<Case> cases = {
      {{region_at(whole, AvoidRegionKind::face, 0, 5)}, ""},
      {{region_at(whole, AvoidRegionKind::face, 1, duration + 0.01)}, ""},
      {{region_at(whole, AvoidRegionKind::face, 0, 5), region_at(whole, AvoidRegionKind::face, 1, duration + 0.02)},
       "avoid region 1 is outside the media timeline"},
      {{region_at(whole, AvoidRegionKind::logo, -0.5, 1)}, "avoid region 0 is outside the media timeline"},
      {{region_at(whole, AvoidRegionKind::logo, 2, 2)}, "avoid region 0 is outside the media timeline"},
      {{region_at(whole, AvoidRegionKind::logo, nan, 2)}, "avoid region 0 is outside the media timeline"},
      {{region_at({0.5, 0.5, 0, 0.2}, AvoidRegionKind::face, 0, 5)},
       "avoid region 0 must be a normalized rectangle inside the frame"},
      {{region_at(whole, AvoidRegionKind::face, 0, 5), region_at({0.6, 0.1, 0.5, 0.2}, AvoidRegionKind::face, 0, 5)},
       "avoid region 1 must be a normalized rectangle inside the frame"},
      {{region_at({-0.1, 0, 0.5, 0.5}, AvoidRegionKind::face, 0, 5)},
       "avoid region 0 must be a normalized rectangle inside the frame"},
      {{region_at({0.1, nan, 0.5, 0.5}, AvoidRegionKind::face, 0, 5)},
       "avoid region 0 must be a normalized rectangle inside the frame"},
      // The timeline is checked first.
      {{region_at({0.5, 0.5, 0, 0}, AvoidRegionKind::face, 3, 1)}, "avoid region 0 is outside the media timeline"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Status checked = check_avoid_regions(cases[i].regions, duration);
    if (cases[i].message.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a status that is ok.
      EXPECT_TRUE(checked.ok()) << i << ": " << checked.error().message();
    } else {
      ASSERT_FALSE(checked.ok()) << i;
      EXPECT_EQ(checked.error().message(), cases[i].message) << i;
    }
  }
}

// Both the time ranges and the rectangles must overlap by more than a shared edge. A region active
// from 2 to 3 does not hit a cue from 3 to 4 or from 1 to 2, but it does hit one from 2.5 to 4.
TEST(AvoidRegionCollision, NeedsAnActiveRegionOverlappingWithPositiveArea) {
  // With the 0.02 margin on each side, this card occupies 0.23 to 0.52 across and 0.48 to 0.62
  // down. A region starting at y 0.615 therefore collides, and one starting at 0.625 does not.
  const NormalizedRect card{0.25, 0.5, 0.25, 0.1};
  // Computed with the card's own values so that the region's left edge lands exactly on the grown
  // right edge, about 0.52. The next case moves it by the smallest possible double step towards
  // zero, which is enough to turn contact into a collision.
  const double touching_x = card.x + card.width + 0.02;
  struct Case {
    double cue_start;
    double cue_end;
    AvoidRegion region;
    bool collides;
  };
  const std::vector<Case> cases = {
      {1, 2, region_at({touching_x, 0.5, 0.2, 0.1}), false},
      {1, 2, region_at({std::nextafter(touching_x, 0.0), 0.5, 0.2, 0.1}), true},
      {3, 4, region_at({0.3, 0.5, 0.1, 0.1}, AvoidRegionKind::face, 2, 3), false},
      {1, 2, region_at({0.3, 0.5, 0.1, 0.1}, AvoidRegionKind::face, 2, 3), false},
      {2.5, 4, region_at({0.3, 0.5, 0.1, 0.1}, AvoidRegionKind::face, 2, 3), true},
      // The grown rectangle reaches 0.02 beyond the card.
      {1, 2, region_at({0.3, 0.615, 0.1, 0.1}), true},
      {1, 2, region_at({0.3, 0.625, 0.1, 0.1}), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<AvoidRegion> regions = {cases[i].region};
    EXPECT_EQ(find_avoid_region_collision(cases[i].cue_start, cases[i].cue_end, card, regions).has_value(),
              cases[i].collides)
        << i;
  }
  // With no regions there is nothing to hit, so the result is empty.
  EXPECT_FALSE(find_avoid_region_collision(0, 1, card, {}).has_value());

  // The logo lies clear of the card, while the other two share one rectangle that overlaps it. The
  // report is expected to name the platform interface, the earlier of the two in the list, so list
  // order shows in the message.
  const std::vector<AvoidRegion> regions = {region_at({0.9, 0.9, 0.1, 0.1}, AvoidRegionKind::logo),
                                            region_at({0.3, 0.5, 0.1, 0.1}, AvoidRegionKind::platform_interface),
                                            region_at({0.3, 0.5, 0.1, 0.1}, AvoidRegionKind::face)};
  // Times are printed with three decimals, and the kind is written as PlatformInterface here,
  // unlike the platform_interface spelling used in the JSON schema.
  EXPECT_EQ(find_avoid_region_collision(3, 4.25, card, regions),
            "caption from 3.000s to 4.250s overlaps an active PlatformInterface avoid region; choose another position");
}

// Leaves position, centre, placement, cue index and regions at their defaults. The tests below
// depend on these: an untouched request sits at the bottom centre, moves when it collides, and is
// reported as caption 0.
CardPlacementRequest request_on(std::uint32_t frame_w, std::uint32_t frame_h, std::uint32_t card_w,
                                std::uint32_t card_h) {
  CardPlacementRequest request;
  request.text = "hello there";
  request.start_seconds = 1;
  request.end_seconds = 2;
  request.frame_width = frame_w;
  request.frame_height = frame_h;
  request.card_width = card_w;
  request.card_height = card_h;
  return request;
}

// Right and bottom anchors subtract the card and the margin from the frame: 1920 - 400 - 77 = 1443
// and 1080 - 100 - 76 = 904. A card as wide as the frame has no free room, so its x becomes 0
// instead of going negative. In the last case the explicit centre wins over top_left.
TEST(CaptionPlacement, FreeCardsSitAtTheirAnchorOrExactCentre) {
  struct Case {
    CaptionPosition position;
    std::uint32_t card_w;
    std::optional<TextCenter> center;
    std::uint32_t x;
    std::uint32_t y;
  };
  // 1920x1080, card height 100: margins 77 and 76, free room 1520 (400 wide) by 980.
  for (const Case& c : {Case{CaptionPosition::top_left, 400, {}, 77, 76},
                        Case{CaptionPosition::top_center, 400, {}, 760, 76},
                        Case{CaptionPosition::top_right, 400, {}, 1443, 76},
                        Case{CaptionPosition::bottom_left, 400, {}, 77, 904},
                        Case{CaptionPosition::bottom_center, 400, {}, 760, 904},
                        Case{CaptionPosition::bottom_right, 400, {}, 1443, 904},
                        Case{CaptionPosition::bottom_right, 1920, {}, 0, 904},
                        Case{CaptionPosition::top_left, 401, TextCenter{0.5, 0.5}, 760, 490}}) {
    // The odd height goes with the odd width of the centred case, so both coordinates end in a
    // half: 960 - 200.5 = 759.5 becomes 760, and 540 - 50.5 = 489.5 becomes 490.
    CardPlacementRequest request = request_on(1920, 1080, c.card_w, c.center ? 101 : 100);
    request.position = c.position;
    request.center = c.center;
    // Exact mode would fail instead of moving the card, so a successful result confirms the
    // requested position itself was free.
    request.placement = CaptionPlacement::exact;
    const auto placed = place_caption_card(request);
    ASSERT_TRUE(placed.ok()) << placed.error().message();
    EXPECT_EQ(placed.value().x, c.x) << static_cast<int>(c.position);
    EXPECT_EQ(placed.value().y, c.y) << static_cast<int>(c.position);
    EXPECT_FALSE(placed.value().adjustment.has_value());
  }
}

// The card starts at its anchor row, y 904 on the large frame. In the first case the face ends at
// 0.83, so with the 0.02 margin the card needs y of at least 918; steps of 4 from 904 reach 920.
// In the second the face ends at 0.90, which needs y 993.6, beyond the lowest row at 980. Going
// up, the limit is 0.83 × 1080 - 100 = 796.4, which gives 796.
TEST(CaptionPlacement, CollidingCardsMoveToTheNearestSafeRowInSteps) {
  const std::string face_reason =
      "caption from 1.000s to 2.000s overlaps an active Face avoid region; choose another position";
  struct Case {
    std::uint32_t frame_w, frame_h, card_w, card_h;
    NormalizedRect face;
    std::uint32_t safe_y;
    std::string exact_message;
  };
  const std::vector<Case> cases = {
      // Above the card: the first free row is 16 pixels down (steps of 4), before any row up.
      {1920, 1080, 400, 100, {0.45, 0.78, 0.1, 0.05}, 920,
       "caption 3 \"hello there\" at centre (0.500, 0.883) " + face_reason +
           "; nearest safe centre (0.500, 0.898), or set placement=avoid_regions"},
      // Over the card: no row below is free, so it goes up to 108 pixels above the anchor.
      {1920, 1080, 400, 100, {0.45, 0.85, 0.1, 0.05}, 796,
       "caption 3 \"hello there\" at centre (0.500, 0.883) " + face_reason +
           "; nearest safe centre (0.500, 0.783), or set placement=avoid_regions"},
      // Below 480 pixels high the step is one pixel.
      {640, 360, 200, 40, {0.4, 0.7, 0.2, 0.1}, 296,
       "caption 3 \"hello there\" at centre (0.500, 0.875) " + face_reason +
           "; nearest safe centre (0.500, 0.878), or set placement=avoid_regions"},
  };
  for (const Case& c : cases) {
    const std::vector<AvoidRegion> regions = {region_at(c.face)};
    CardPlacementRequest request = request_on(c.frame_w, c.frame_h, c.card_w, c.card_h);
    request.cue_index = 3;
    request.regions = regions;
    const auto moved = place_caption_card(request);
    ASSERT_TRUE(moved.ok()) << moved.error().message();
    // The move is vertical, so x stays at the centred column: 760 on the large frame and 220 on
    // the small one.
    const std::uint32_t x = (c.frame_w - c.card_w) / 2;
    EXPECT_EQ(moved.value().x, x);
    EXPECT_EQ(moved.value().y, c.safe_y);
    ASSERT_TRUE(moved.value().adjustment.has_value());
    const PlacementAdjustment& adjustment = *moved.value().adjustment;
    EXPECT_EQ(adjustment.reason, face_reason);
    // The reported centre is derived from the final pixel row, not from the requested fraction:
    // (920 + 50) / 1080 is about 0.898 in the first case.
    EXPECT_DOUBLE_EQ(adjustment.placed_center[1], (c.safe_y + c.card_h / 2.0) / c.frame_h);
    EXPECT_DOUBLE_EQ(adjustment.placed_center[0], 0.5);
    EXPECT_DOUBLE_EQ(adjustment.requested_center[0], 0.5);

    // The same request is reused with one field changed, so the safe centre named in the error
    // must be the spot the moving mode has just chosen.
    request.placement = CaptionPlacement::exact;
    const auto refused = place_caption_card(request);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), c.exact_message);
  }
}

// A centre at 0.05 of 640 is pixel 32, and half the card is 100, so the left edge would be at -68.
// It is clamped to 0, which puts the centre at 100 / 640 = 0.15625. Leaving the frame is handled
// like a collision: a reported move in one mode, an error in exact mode.
TEST(CaptionPlacement, ACentreHalfOutsideTheFrameIsClampedOrRefused) {
  CardPlacementRequest request = request_on(640, 360, 200, 40);
  request.cue_index = 2;
  request.text = "hi";
  request.center = TextCenter{0.05, 0.5};
  const auto moved = place_caption_card(request);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value().x, 0u);
  EXPECT_EQ(moved.value().y, 160u);
  ASSERT_TRUE(moved.value().adjustment.has_value());
  // The adjustment holds the requested centre, the placed centre and the bare reason. The caption
  // number, its text and the advice are added only in the error.
  EXPECT_EQ(*moved.value().adjustment,
            (PlacementAdjustment{{0.05, 0.5}, {0.15625, 0.5}, "places a 200x40px card outside the 640x360 frame"}));

  request.placement = CaptionPlacement::exact;
  const auto refused = place_caption_card(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "caption 2 \"hi\" at centre (0.050, 0.500) places a 200x40px card outside the 640x360 frame; nearest safe "
            "centre (0.156, 0.500), or set placement=avoid_regions");
}

// The region spans 0.3 to 0.7 across the full height, so no row in the centre column is free. The
// left column ends at 477 / 1920, about 0.27 with the margin, and is clear. The right one is clear
// too, so this also fixes that left is tried first. The row remains the anchor's 904.
TEST(CaptionPlacement, TheAnchorColumnsFollowTheCardsOwnColumn) {
  // A region over the whole centre column, top to bottom: the left anchor column is next.
  const std::vector<AvoidRegion> regions = {region_at({0.3, 0, 0.4, 1})};
  CardPlacementRequest request = request_on(1920, 1080, 400, 100);
  request.regions = regions;
  const auto moved = place_caption_card(request);
  ASSERT_TRUE(moved.ok()) << moved.error().message();
  EXPECT_EQ(moved.value().x, 77u);
  EXPECT_EQ(moved.value().y, 904u);
}

// A region over the whole frame rules out every row and column. Permission to move makes no
// difference then, and both modes must return the same message, which suggests changing the card
// or the cue instead of naming a safe centre.
TEST(CaptionPlacement, NoSafePlaceLeftFailsInBothModes) {
  const std::vector<AvoidRegion> regions = {region_at({0, 0, 1, 1}, AvoidRegionKind::subject)};
  for (const CaptionPlacement placement : {CaptionPlacement::exact, CaptionPlacement::avoid_regions}) {
    CardPlacementRequest request = request_on(640, 360, 200, 40);
    request.regions = regions;
    request.placement = placement;
    const auto refused = place_caption_card(request);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "caption 0 \"hello there\" at centre (0.500, 0.875) caption from 1.000s to 2.000s overlaps an active "
              "Subject avoid region; choose another position; no safe position exists at this size; reduce "
              "max_width_percent, split the text or shorten the cue");
  }
}

TEST(QuotedCaptionText, EscapesQuotesBackslashesAndControls) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  // The escape literal is split before the following b because C++ would otherwise read that b as
  // another hex digit. The zero character needs an explicit length, since a plain C string would
  // end at it and become empty.
  for (const Case& c : {Case{"plain", "\"plain\""}, Case{"say \"hi\"", "\"say \\\"hi\\\"\""},
                        Case{"a\\b", "\"a\\\\b\""}, Case{"a\tb", "\"a\\tb\""}, Case{"a\rb", "\"a\\rb\""},
                        Case{"a\nb", "\"a\\nb\""}, Case{std::string("a\x1b" "b"), "\"a\\u{1b}b\""},
                        Case{std::string("\0", 1), "\"\\u{0}\""}, Case{"\x7f", "\"\\u{7f}\""},
                        Case{"\xC2\x85", "\"\\u{85}\""}, Case{"caf\xC3\xA9 \xF0\x9F\x8E\xAC", "\"caf\xC3\xA9 \xF0\x9F\x8E\xAC\""},
                        Case{"", "\"\""}}) {
    EXPECT_EQ(quoted_caption_text(c.text), c.quoted) << c.text;
  }
}

}  // namespace
}  // namespace zuvo
