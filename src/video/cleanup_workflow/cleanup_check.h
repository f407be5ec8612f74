// One validation check of a speech cleanup: what was checked, whether it
// passed, and a text per finding.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"

namespace zuvo {

// The kinds a check can have. A new kind also needs an entry in EnumInfo below: that list is
// written by hand and nothing here ties the two together.
enum class CleanupCheckKind {
  filler_candidates_reviewed,
  filler_candidates_deferred_intact,
  selected_events_covered,
  protected_word_boundaries,
  rendered_boundary_words,
};

template <>
struct EnumInfo<CleanupCheckKind> {
  static constexpr std::string_view name = "CleanupCheckKind";
  // Each text spells its enumerator exactly, and the array takes its size from the entries.
  static constexpr std::array values = {
      EnumValue<CleanupCheckKind>{CleanupCheckKind::filler_candidates_reviewed, "filler_candidates_reviewed"},
      EnumValue<CleanupCheckKind>{CleanupCheckKind::filler_candidates_deferred_intact,
                                  "filler_candidates_deferred_intact"},
      EnumValue<CleanupCheckKind>{CleanupCheckKind::selected_events_covered, "selected_events_covered"},
      EnumValue<CleanupCheckKind>{CleanupCheckKind::protected_word_boundaries, "protected_word_boundaries"},
      EnumValue<CleanupCheckKind>{CleanupCheckKind::rendered_boundary_words, "rendered_boundary_words"},
  };
};

// A default-made check has not passed and has no details, so it passes only once code sets the
// flag.
struct CleanupCheck {
  CleanupCheckKind kind = CleanupCheckKind::filler_candidates_reviewed;
  bool passed = false;
  // One text per note or failure; a check may carry several.
  std::vector<std::string> details;

  static constexpr std::string_view record_name = "CleanupCheck";
  static constexpr bool sequence_form = true;
  // Ties each field name to its member. A new member must be added here by hand, while the
  // defaulted comparison below picks it up itself.
  static constexpr auto fields() {
    return std::tuple{field("kind", &CleanupCheck::kind, ""), field("passed", &CleanupCheck::passed, ""),
                      field("details", &CleanupCheck::details, "")};
  }

  // Compares details in order too, so the same texts in another order make two checks unequal.
  bool operator==(const CleanupCheck&) const = default;
};

}  // namespace zuvo
