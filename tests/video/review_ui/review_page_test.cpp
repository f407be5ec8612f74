// The review page against pages written out by hand from the page rules: no rows, and
// two cards, one with a locator and one without, a label needing every escape, a peak
// that is not finite and a saved selection from 75.5 s; then what a hand-off session
// changes, and which rows start ticked.
#include "video/review_ui/review_page.h"

#include <gtest/gtest.h>

#include <limits>

#include "video/review_ui/html_escape.h"
#include "video/review_ui/page_rows.h"

namespace zuvo {
namespace {

// JSON has no notation for NaN, so such a peak is expected as null in the page's data.
constexpr float kNanPeak = std::numeric_limits<float>::quiet_NaN();

// Each golden page is one line of HTML, cut into pieces only for the compiler.
const std::string kTwoRowPage =
    R"golden(<!doctype html><html lang='en'><meta charset='utf-8'><meta name='viewport' content='width=device-width,initial-scale=1'><title>Zuvo · Sound review</title><link rel='stylesheet' href='/review.css'><script src='/theme.js' defer></script><script src='/review-page.js' defer></script><main class='review-desk'><header class='desk-header'><div class='desk-brand' aria-label='Zuvo'>zuvo<span aria-hidden='true'></span></div><div class='desk-header-actions'><span class='desk-local'>Local audio review</span><select data-theme-picker aria-label='Review theme'><option value='brisel'>Ivory</option><option value='dark'>Dark</option><option value='sage'>Sage</option></select></div></header><section class='desk-intro'><div><h1>A little breathing room.</h1><p>Listen to each sound. Keep what feels natural.</p></div><span class='desk-count'>2 sounds to review</span></section><script src='/timeline.js' defer></script><noscript>JavaScript is required to select exact ranges. No cuts can be saved without boundaries.</noscript><zuvo-waveform-overview data-link-group='review' data-config='{&quot;duration&quot;:4.0,&quot;peaks&quot;:[0.1,null,0.33333334]}' data-layout='compact' data-source-label='talk &lt;1&gt;.mov'></zuvo-waveform-overview><div class='notice' role='status'><strong>Selections saved.</strong>Awaiting speech validation. No video rendered.</div><div class='desk-section-label'><span>Review sounds</span><details class='desk-help'><summary>How to review</summary><p>Play button: full sample. H)golden"
    R"golden(ighlight: selection only. Drag the highlight to move it or its handles to resize. Arrow keys adjust 1ms; Shift + arrow adjusts 100ms. Tick Remove to approve. Unticked sounds stay. Speech is validated before export.</p></details></div><form method='post' action='/' data-review-form><input type='hidden' name='token' value='abababababababababababababababababababababababababababababababab'><div class='sound-cards'><article class='sound-card'><header class='sound-card-header'><div class='sound-identity'><span class='sound-number'>01</span><div><strong>Breath &lt;&quot;Tom&quot; &amp; &#39;Ann&#39;&gt;</strong><span class='sound-source-time' data-card-time>01:15.50</span></div></div><label class='remove-choice'><input type='checkbox' name='remove' value='0' id='sound-0' aria-label='Remove Breath &lt;&quot;Tom&quot; &amp; &#39;Ann&#39;&gt;' checked> Remove</label></header><zuvo-waveform data-layout='compact' data-link-group='review' data-config='{&quot;audioUrl&quot;:&quot;/audio/0&quot;,&quot;duration&quot;:3.0,&quot;end&quot;:1.4000000000000057,&quot;id&quot;:&quot;row-1&quot;,&quot;index&quot;:0,&quot;label&quot;:&quot;Breath &lt;\&quot;Tom\&quot; &amp; &#39;Ann&#39;&gt;&quot;,&quot;note&quot;:&quot;Approx. sample 1.25s · source 75.75s. Listen closely&quot;,&quot;peaks&quot;:[0.5,1.0,null,0.20000000298023224],&quot;saved&quot;:true,&quot;sourceStart&quot;:74.5,&quot;start&quot;:1.0}'><svg viewBox='0 0 600 64' role='img' aria-label='Audio amplitude waveform; orange line is an appr)golden"
    R"golden(oximate locator, not a cut boundary'><path stroke='#8eb9ae' stroke-width='2' d='M0.0,17.5V46.5 M150.0,3.0V61.0 M300.0,32.0V32.0 M450.0,26.2V37.8 '/></svg></svg></zuvo-waveform><audio controls preload='metadata' src='/audio/0' aria-label='Listen to Breath &lt;&quot;Tom&quot; &amp; &#39;Ann&#39;&gt;'></audio></article><article class='sound-card'><header class='sound-card-header'><div class='sound-identity'><span class='sound-number'>02</span><div><strong>Save removal choices now</strong><span class='sound-source-time' data-card-time>00:07.25</span></div></div><label class='remove-choice'><input type='checkbox' name='remove' value='1' id='sound-1' aria-label='Remove Save removal choices now' > Remove</label></header><zuvo-waveform data-layout='compact' data-link-group='review' data-config='{&quot;audioUrl&quot;:&quot;/audio/1&quot;,&quot;duration&quot;:2.0,&quot;end&quot;:0.75,&quot;id&quot;:&quot;row-2&quot;,&quot;index&quot;:1,&quot;label&quot;:&quot;Save removal choices now&quot;,&quot;note&quot;:&quot;Exact sound position still needs validation. &quot;,&quot;peaks&quot;:[0.10000000149011612],&quot;saved&quot;:false,&quot;sourceStart&quot;:7.0,&quot;start&quot;:0.25}'><svg viewBox='0 0 600 64' role='img' aria-label='Audio amplitude waveform; orange line is an approximate locator, not a cut boundary'><path stroke='#8eb9ae' stroke-width='2' d='M0.0,29.1V34.9 '/></svg></zuvo-waveform><audio controls preload='metadata' src='/audio/1' aria-label='Listen to Save removal choices now)golden"
    R"golden('></audio></article></div><div class='desk-footer-wrap'><div class='desk-footer'><div><strong data-selection-count aria-live='polite'>1 sounds selected</strong><small>Everything else stays.</small></div><button type='submit' class='desk-apply'>Save removal choices <span aria-hidden='true'>↗</span></button></div></div></form><details class='desk-review-info'><summary>Review details</summary><p>Original footage is unchanged. Cuts are validated before export. Previews are never used as the production source.</p><p>Current review file<br><code>.marlet/artifacts/a&amp;b.json</code></p><p>In manual review mode, give this saved path to Codex or Claude to continue. Closing this tab does not stop the local server.</p></details></main></html>)golden";

// Differs from the page above by having no cards and no "Selections saved." notice, because saved
// is false. Adjacent pieces are joined with nothing in between, and a cut can fall inside a
// sentence, so adding or dropping a space at a piece's edge changes the expected page.
const std::string kEmptyPage =
    R"golden(<!doctype html><html lang='en'><meta charset='utf-8'><meta name='viewport' content='width=device-width,initial-scale=1'><title>Zuvo · Sound review</title><link rel='stylesheet' href='/review.css'><script src='/theme.js' defer></script><script src='/review-page.js' defer></script><main class='review-desk'><header class='desk-header'><div class='desk-brand' aria-label='Zuvo'>zuvo<span aria-hidden='true'></span></div><div class='desk-header-actions'><span class='desk-local'>Local audio review</span><select data-theme-picker aria-label='Review theme'><option value='brisel'>Ivory</option><option value='dark'>Dark</option><option value='sage'>Sage</option></select></div></header><section class='desk-intro'><div><h1>A little breathing room.</h1><p>Listen to each sound. Keep what feels natural.</p></div><span class='desk-count'>0 sounds to review</span></section><script src='/timeline.js' defer></script><noscript>JavaScript is required to select exact ranges. No cuts can be saved without boundaries.</noscript><zuvo-waveform-overview data-link-group='review' data-config='{&quot;duration&quot;:2.5,&quot;peaks&quot;:[]}' data-layout='compact' data-source-label='take.mov'></zuvo-waveform-overview><div class='desk-section-label'><span>Review sounds</span><details class='desk-help'><summary>How to review</summary><p>Play button: full sample. Highlight: selection only. Drag the highlight to move it or its handles to resize. Arrow keys adjust 1ms; Shift + arrow adjusts 100ms. Tick Remove to )golden"
    R"golden(approve. Unticked sounds stay. Speech is validated before export.</p></details></div><form method='post' action='/' data-review-form><input type='hidden' name='token' value='abababababababababababababababababababababababababababababababab'><div class='sound-cards'></div><div class='desk-footer-wrap'><div class='desk-footer'><div><strong data-selection-count aria-live='polite'>0 sounds selected</strong><small>Everything else stays.</small></div><button type='submit' class='desk-apply'>Save removal choices <span aria-hidden='true'>↗</span></button></div></div></form><details class='desk-review-info'><summary>Review details</summary><p>Original footage is unchanged. Cuts are validated before export. Previews are never used as the production source.</p><p>Current review file<br><code>.marlet/artifacts/take.json</code></p><p>In manual review mode, give this saved path to Codex or Claude to continue. Closing this tab does not stop the local server.</p></details></main></html>)golden";

// Repeats "ab" 32 times to give the 64 characters that stand in the hidden token field of both
// golden pages.
std::string page_token() {
  std::string token;
  for (int i = 0; i < 32; ++i) token += "ab";
  return token;
}

// Renders the page that kTwoRowPage describes. Row 0 starts ticked through the {0} argument, and
// true adds the saved notice. Without a handoff value the page is the plain manual one.
std::string two_row_page(const std::optional<HandoffPageChange>& handoff = std::nullopt) {
  // The numbers show how the overview is printed: 4 becomes 4.0, the NaN becomes null and the long
  // third becomes 0.33333334, the shortest text for that float. The cards print their peaks as
  // doubles instead, so 0.1 appears there as 0.10000000149011612.
  const OverviewWaveform overview{{0.1f, kNanPeak, 0.333333333f}, 4};
  return render_review_page(testing::two_page_rows(), overview, {0}, page_token(), ".marlet/artifacts/a&b.json", true,
                            "talk <1>.mov", handoff);
}

TEST(ReviewPageTest, NoRowsLeaveTheFooterRightAfterTheEmptyCardList) {
  // An empty list of peaks is written as [] and the count reads 0, so the page stays complete
  // without any rows.
  EXPECT_EQ(render_review_page({}, OverviewWaveform{{}, 2.5}, {}, page_token(), ".marlet/artifacts/take.json", false,
                               "take.mov"),
            kEmptyPage);
}

// The first card's sample starts at 74.5 s in the source, so a selection from 75.5 s is written as
// start 1.0 and shown as 01:15.50. A range ending at 75.9 s gives 75.9 - 74.5 = 1.4000000000000057
// in doubles, which must not be tidied to 1.4. The label inside the card's config is escaped for
// JSON first and for HTML second, which is why its quotes appear as a backslash followed by the
// HTML entity.
TEST(ReviewPageTest, CardsShowLocatorEscapedLabelsNullPeaksAndTheSavedTime) {
  // The waveform lines can be checked by hand. The box is 600 by 64, so four peaks stand 150
  // apart, and each line reaches 29 times its peak above and below the middle at 32. A peak of 0.5
  // gives 32 - 14.5 = 17.5 and 32 + 14.5 = 46.5. The peak that is not finite keeps its place but
  // is drawn with no height, from 32.0 to 32.0.
  EXPECT_EQ(two_row_page(), kTwoRowPage);
}

// Builds the expected page from the manual one with two edits, so the full comparison also shows
// that hand-off changes nothing else.
TEST(ReviewPageTest, HandoffRelabelsOnlyTheButtonAndPutsTheChatLineBeforeTheForm) {
  std::string expected = kTwoRowPage;
  // The class and the following tag are part of the search text because the second row's label
  // also begins with "Save removal choices". Searching for the words alone would find that label
  // first.
  const std::string button = "class='desk-apply'>Save removal choices <span";
  // If the button's markup changes, find() returns npos and replace() throws, so this text has to
  // be kept in step with the golden page.
  expected.replace(expected.find(button), button.size(), "class='desk-apply'>Apply changes <span");
  // The page has one form, so the line lands directly before it, after the section heading and
  // outside the submitted fields.
  expected.insert(expected.find("<form method="), "<p data-host-status role='status'>Chat is waiting.</p>");
  const std::string page = two_row_page(HandoffPageChange{"Chat is waiting."});
  EXPECT_EQ(page, expected);
  // The row label keeps its words at all three places and in the card config.
  EXPECT_NE(page.find("<strong>Save removal choices now</strong>"), std::string::npos);
  EXPECT_NE(page.find("aria-label='Listen to Save removal choices now'"), std::string::npos);
  // Would be found if the button were relabelled by replacing the words throughout the page, since
  // that would also rewrite the second row's label.
  EXPECT_EQ(page.find("Apply changes now"), std::string::npos);
}

TEST(ReviewPageTest, EscapingReplacesTheAmpersandFirst) {
  // The "&lt;" already in the input has to come out as "&amp;lt;", so that the reader sees it as
  // typed. Were the ampersand replaced last, the entities made for the other characters would be
  // escaped again, and "<" would also end up as "&amp;lt;".
  EXPECT_EQ(escape_html("a&b<c>\"d\"'e'&lt;"), "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;&amp;lt;");
  EXPECT_EQ(escape_html(""), "");
  // The middle dot takes more than one byte in UTF-8, and those bytes must pass through unchanged.
  EXPECT_EQ(escape_html("plain · text"), "plain · text");
}

TEST(ReviewPageTest, RowsStartTickedOnlyForIntentsThatRemoveWithExactBoundaries) {
  const std::vector<AuditionRow> rows = testing::two_page_rows();
  // Agrees with row 0 in id, event and label, is marked for removal and has an exact range from
  // 75.5 to 75.9 s. Each later case copies it and changes one field, so a failure points to a
  // single condition.
  const RemovalIntent matching{"row-1", "inhale-1", rows[0].label, true, "needs_boundary_validation",
                               "s.wav",  74.5,       std::nullopt,  SelectedRange{75.5, 75.9, 3}};
  const struct {
    const char* what;
    RemovalIntent intent;
    // Holds positions counted from zero, not row ids: "row-1" is index 0.
    std::set<std::size_t> expected;
  } cases[] = {
      {"id, event and label match", matching, {0}},
      {"kept, not removed", [&] { auto i = matching; i.remove = false; return i; }(), {}},
      {"no exact boundaries", [&] { auto i = matching; i.selection.reset(); return i; }(), {}},
      {"another label", [&] { auto i = matching; i.label = "Breath"; return i; }(), {}},
      {"another event", [&] { auto i = matching; i.event_id = "inhale-2"; return i; }(), {}},
      {"another row id", [&] { auto i = matching; i.id = "row-2"; return i; }(), {}},
  };
  // The label "Breath" is just the beginning of the row's label, so a partial match is not enough.
  // The id "row-2" belongs to the other row, so an id from one row with the event and label of
  // another ticks neither.
  for (const auto& c : cases) {
    // A fresh review for each case, holding a single intent, keeps the cases from influencing one
    // another.
    Review review;
    review.removal_intents = {c.intent};
    EXPECT_EQ(preselected_row_indices(rows, review), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zuvo
