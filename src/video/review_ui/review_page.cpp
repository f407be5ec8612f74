/*
 * Builds the review page as one HTML string from the prepared rows and the overview waveform, and
 * keeps no state between calls. The text starts with a fixed head, then takes the overview
 * element, the optional notices, the form with its cards, and the footer. A card carries its
 * waveform twice: as JSON in an attribute for the page's script, and as a plain SVG inside the
 * element. A row's position in the vector ties together its checkbox value, its audio address and
 * its entry in the selected set, so the ticks must be computed on the same rows, in the same
 * order, as the page is rendered from.
 */
#include "video/review_ui/review_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/json.h"
#include "video/review_ui/html_escape.h"
#include "video/review_ui/page_numbers.h"

namespace zuvo {
namespace {

// Ends with `main` and the intro `section` still open. render_review_page closes the section right
// after the sound count and `main` at the very end, so text added between them lands inside those
// elements.
constexpr std::string_view kReviewPageHead =
    "<!doctype html><html lang='en'><meta charset='utf-8'><meta name='viewport' "
    "content='width=device-width,initial-scale=1'><title>Zuvo · Sound review</title><link rel='stylesheet' "
    "href='/review.css'><script src='/theme.js' defer></script><script src='/review-page.js' defer></script><main "
    "class='review-desk'><header class='desk-header'><div class='desk-brand' aria-label='Zuvo'>zuvo<span "
    "aria-hidden='true'></span></div><div class='desk-header-actions'><span class='desk-local'>Local audio "
    "review</span><select data-theme-picker aria-label='Review theme'><option value='brisel'>Ivory</option><option "
    "value='dark'>Dark</option><option value='sage'>Sage</option></select></div></header><section "
    "class='desk-intro'><div><h1>A little breathing room.</h1><p>Listen to each sound. Keep what feels "
    "natural.</p></div>";

constexpr std::string_view kSavedNotice =
    "<div class='notice' role='status'><strong>Selections saved.</strong>Awaiting speech validation. No video "
    "rendered.</div>";

constexpr std::string_view kReviewHelp =
    "<div class='desk-section-label'><span>Review sounds</span><details class='desk-help'><summary>How to "
    "review</summary><p>Play button: full sample. Highlight: selection only. Drag the highlight to move it or its "
    "handles to resize. Arrow keys adjust 1ms; Shift + arrow adjusts 100ms. Tick Remove to approve. Unticked sounds "
    "stay. Speech is validated before export.</p></details></div>";

constexpr std::string_view kSaveButtonLabel = "Save removal choices";
constexpr std::string_view kApplyButtonLabel = "Apply changes";

// The overview written field by field: the peaks in their 32-bit shortest form.
std::string overview_config_text(const OverviewWaveform& overview) {
  // Keys come out in the order they are assigned, duration first. A peak that is not finite
  // becomes null rather than being skipped, so the later peaks keep their positions.
  OrderedJson peaks = OrderedJson::array();
  for (const float peak : overview.peaks) {
    peaks.push_back(std::isfinite(peak) ? OrderedJson(json_f32(peak)) : OrderedJson(nullptr));
  }
  OrderedJson config = OrderedJson::object();
  config["duration"] = finite_or_null<OrderedJson>(overview.duration_seconds);
  config["peaks"] = std::move(peaks);
  return to_compact_json(config);
}

// The locator counts from the start of the sample, so the source time is the sum of both: a sample
// starting at 12.5 s with its locator at 1.25 s reads "Approx. sample 1.25s · source 13.75s".
std::string card_note_text(const AuditionRow& row) {
  if (!row.locator_seconds) return "Exact sound position still needs validation";
  const double locator = *row.locator_seconds;
  return "Approx. sample " + fixed_decimal_text(locator, 2) + "s · source " +
         fixed_decimal_text(row.source_start_seconds + locator, 2) + "s";
}

// A saved selection wins over the candidate range. The card's visible time and its JSON both go
// through here, so they cannot show different ranges. Both ranges are in source seconds.
ClipRange shown_range(const AuditionRow& row) {
  if (row.saved_selection) return {row.saved_selection->start_seconds, row.saved_selection->end_seconds};
  return row.candidate_range;
}

// A generic value, so its keys come out in byte order; the peaks widened to 64 bits.
std::string card_config_text(const AuditionRow& row, std::size_t index, const std::string& note) {
  // The range is on the source's clock, while the element gets positions within the sample, so the
  // sample's start is subtracted: a sample from 12 s with the range 12.5 to 13 gives start 0.5 and
  // end 1. `sourceStart` is sent along so the source time can be worked out again.
  const ClipRange range = shown_range(row);
  const double start = row.source_start_seconds;
  Json peaks = Json::array();
  for (const float peak : row.peaks) peaks.push_back(finite_or_null(static_cast<double>(peak)));
  // Texts go in unescaped here, because sound_card escapes the finished JSON once as a whole.
  // Escaping the label here too would show the entities on the page.
  Json config = {{"audioUrl", "/audio/" + std::to_string(index)},
                 {"duration", finite_or_null(row.duration_seconds)},
                 {"end", finite_or_null(range.end_seconds - start)},
                 {"id", row.id},
                 {"index", index},
                 {"label", row.label},
                 {"note", note + ". " + row.note},
                 {"peaks", std::move(peaks)},
                 {"saved", row.saved_selection.has_value()},
                 {"sourceStart", finite_or_null(start)},
                 {"start", finite_or_null(range.start_seconds - start)}};
  return to_compact_json(config);
}

std::string svg_coordinate(float value) { return fixed_decimal_text(value, 1); }

// Bars drawn where the waveform element is not upgraded, in 32-bit floats as the
// element draws them. A peak that is not finite is drawn flat: one "nan" would end
// the path there and lose every later bar.
std::string static_waveform(const AuditionRow& row) {
  // The drawing is 600 wide and 64 high with its middle line at 32. A bar reaches 29 units each
  // way for a peak of 1, which leaves 3 units free at the top and bottom; a peak of 0.5 runs from
  // 17.5 to 46.5.
  std::string svg =
      "<svg viewBox='0 0 600 64' role='img' aria-label='Audio amplitude waveform; orange line is an approximate "
      "locator, not a cut boundary'><path stroke='#8eb9ae' stroke-width='2' d='";
  const std::size_t count = row.peaks.size();
  for (std::size_t k = 0; k < count; ++k) {
    const float peak = std::isfinite(row.peaks[k]) ? row.peaks[k] : 0.0f;
    // Bars are spaced by the number of peaks: four peaks stand at 0, 150, 300 and 450. With no
    // peaks the loop never runs, so the division never meets a zero count and the path stays
    // empty.
    const float x = static_cast<float>(k) * 600.0f / static_cast<float>(count);
    svg += 'M';
    svg += svg_coordinate(x);
    svg += ',';
    svg += svg_coordinate(32.0f - 29.0f * peak);
    svg += 'V';
    svg += svg_coordinate(32.0f + 29.0f * peak);
    svg += ' ';
  }
  svg += "'/>";
  if (row.locator_seconds) {
    // The marker uses the same 600-unit width as the bars: a locator at 1 s in a 4 s sample stands
    // at 150.
    const float x = static_cast<float>(*row.locator_seconds) / static_cast<float>(row.duration_seconds) * 600.0f;
    svg += "<path stroke='#b65123' stroke-width='3' d='M" + svg_coordinate(x) + ",0V64'/>";
  }
  return svg + "</svg>";
}

// Counts from one for the reader and pads to two digits: index 0 gives "01", index 99 gives "100".
std::string sound_number_text(std::size_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "%02zu", index + 1);
  return text;
}

std::string sound_card(const AuditionRow& row, std::size_t index, bool checked) {
  // The zero-based position, unlike the number shown on the card. It is what the form submits for
  // a ticked row and what the audio address ends in, so the two must stay the same index.
  const std::string position = std::to_string(index);
  const std::string label = escape_html(row.label);
  const std::string note = card_note_text(row);
  // Attributes are single-quoted, so a text placed in one must have its apostrophes escaped or it
  // would end the attribute early. The JSON's own double quotes do not end it. The static drawing
  // is the element's content, there for when no script takes the element over.
  return "<article class='sound-card'><header class='sound-card-header'><div class='sound-identity'><span "
         "class='sound-number'>" +
         sound_number_text(index) + "</span><div><strong>" + label +
         "</strong><span class='sound-source-time' data-card-time>" + card_time_text(shown_range(row).start_seconds) +
         "</span></div></div><label class='remove-choice'><input type='checkbox' name='remove' value='" + position +
         "' id='sound-" + position + "' aria-label='Remove " + label + "' " + (checked ? "checked" : "") +
         "> Remove</label></header><zuvo-waveform data-layout='compact' data-link-group='review' data-config='" +
         escape_html(card_config_text(row, index, note)) + "'>" + static_waveform(row) +
         "</zuvo-waveform><audio controls preload='metadata' src='/audio/" + position + "' aria-label='Listen to " +
         label + "'></audio></article>";
}

}  // namespace

std::string render_review_page(const std::vector<AuditionRow>& rows, const OverviewWaveform& overview,
                               const SelectedRowSet& selected, std::string_view form_token,
                               std::string_view review_path, bool saved, std::string_view source_label,
                               const std::optional<HandoffPageChange>& handoff) {
  std::string page(kReviewPageHead);
  page += "<span class='desk-count'>" + std::to_string(rows.size()) +
          " sounds to review</span></section><script src='/timeline.js' defer></script><noscript>JavaScript is "
          "required to select exact ranges. No cuts can be saved without boundaries.</noscript>";
  page += "<zuvo-waveform-overview data-link-group='review' data-config='" + escape_html(overview_config_text(overview)) +
          "' data-layout='compact' data-source-label='" + escape_html(source_label) + "'></zuvo-waveform-overview>";
  // `saved` adds only this notice. The ticks come from `selected`, and the ranges from the rows'
  // saved selections.
  if (saved) page += kSavedNotice;
  page += kReviewHelp;
  if (handoff) page += "<p data-host-status role='status'>" + handoff->chat_status + "</p>";
  page += "<form method='post' action='/' data-review-form><input type='hidden' name='token' value='";
  page += form_token;
  page += "'><div class='sound-cards'>";
  // The loop index is both the card's position and the key looked up in `selected`.
  for (std::size_t i = 0; i < rows.size(); ++i) page += sound_card(rows[i], i, selected.contains(i));
  // The label is chosen here, in the template, so a row label holding the same words stays as written.
  page += "</div><div class='desk-footer-wrap'><div class='desk-footer'><div><strong data-selection-count "
          "aria-live='polite'>" +
          std::to_string(selected.size()) +
          " sounds selected</strong><small>Everything else stays.</small></div><button type='submit' "
          "class='desk-apply'>";
  // The presence of the hand-off decides, not its text: an empty chat status still gives "Apply
  // changes".
  page += handoff ? kApplyButtonLabel : kSaveButtonLabel;
  page += " <span aria-hidden='true'>↗</span></button></div></div></form><details class='desk-review-info'><summary>"
          "Review details</summary><p>Original footage is unchanged. Cuts are validated before export. Previews are "
          "never used as the production source.</p><p>Current review file<br><code>" +
          escape_html(review_path) +
          "</code></p><p>In manual review mode, give this saved path to Codex or Claude to continue. Closing this tab "
          "does not stop the local server.</p></details></main></html>";
  return page;
}

// Id, event id and label must all match, so an intent saved for a sound that has since changed one
// of them ticks nothing. An intent marked for removal but without a selection leaves its row
// unticked as well. Several matching intents still give one entry, since the result is a set of
// row indices.
SelectedRowSet preselected_row_indices(const std::vector<AuditionRow>& rows, const Review& review) {
  SelectedRowSet selected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const AuditionRow& row = rows[i];
    const bool held = std::any_of(review.removal_intents.begin(), review.removal_intents.end(),
                                  [&](const RemovalIntent& intent) {
                                    return intent.id == row.id && intent.event_id == row.event_id &&
                                           intent.label == row.label && intent.remove && intent.selection;
                                  });
    if (held) selected.insert(i);
  }
  return selected;
}

}  // namespace zuvo
