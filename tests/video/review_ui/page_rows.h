// Two prepared rows the page tests share: one with a locator, a saved selection from
// 75.5 s, a label needing every escape and a peak that is not finite; one without a
// locator or a saved selection whose label holds the words of the save button.
#pragma once

#include <limits>
#include <vector>

#include "video/review_ui/review_page.h"

namespace zuvo::testing {

inline std::vector<AuditionRow> two_page_rows() {
  AuditionRow located;
  located.id = "row-1";
  located.event_id = "inhale-1";
  located.label = "Breath <\"Tom\" & 'Ann'>";
  located.note = "Listen closely";
  located.source_start_seconds = 74.5;
  located.duration_seconds = 3;
  located.locator_seconds = 1.25;
  located.saved_selection = SelectedRange{75.5, 75.9, 3};
  located.candidate_range = {75.6, 75.8};
  located.peaks = {0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.2f};

  AuditionRow unlocated;
  unlocated.id = "row-2";
  unlocated.event_id = "inhale-2";
  unlocated.label = "Save removal choices now";
  unlocated.source_start_seconds = 7;
  unlocated.duration_seconds = 2;
  unlocated.candidate_range = {7.25, 7.75};
  unlocated.peaks = {0.1f};
  return {located, unlocated};
}

}  // namespace zuvo::testing
