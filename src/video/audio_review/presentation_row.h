// One row of a review page: what the page shows and plays for one review event.
// The review actions write rows as generic objects; the review child reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

struct Row {
  // Becomes the id of the row's removal intent.
  std::string id;
  std::string event_id;
  std::string label;
  // The contextual sample the page plays, as a workspace path.
  std::string sample_path;
  double source_start_seconds = 0;
  // The sample's length: the context a selection is made in.
  double duration_seconds = 0;
  // Where the suspected sound lies, in seconds from the sample's start.
  std::optional<double> locator_seconds;
  std::string note;

  static constexpr std::string_view record_name = "Row";
  static constexpr bool closed = true;
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("id", &Row::id, ""),
                      field("event_id", &Row::event_id, ""),
                      field("label", &Row::label, ""),
                      field("sample_path", &Row::sample_path, ""),
                      field("source_start_seconds", &Row::source_start_seconds, ""),
                      field("duration_seconds", &Row::duration_seconds, ""),
                      field("locator_seconds", &Row::locator_seconds, ""),
                      field("note", &Row::note, "")};
  }
};

}  // namespace zuvo
