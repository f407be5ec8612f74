// The events of a sound review: one suspected sound each, with the source range
// that nominated it, its audio evidence, the decision taken on it and the
// contextual sample a listener judges it by.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

namespace zuvo {

enum class Decision : std::uint8_t { pending, keep, remove };

template <>
struct EnumInfo<Decision> {
  static constexpr std::string_view name = "Decision";
  static constexpr std::array values = {EnumValue<Decision>{Decision::pending, "pending"},
                                        EnumValue<Decision>{Decision::keep, "keep"},
                                        EnumValue<Decision>{Decision::remove, "remove"}};
};

// Also the element of the `propose` action's `candidates`.
struct Candidate {
  double start_seconds = 0;
  double end_seconds = 0;
  std::string evidence;

  static constexpr std::string_view record_name = "Candidate";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("start_seconds", &Candidate::start_seconds, ""),
                      field("end_seconds", &Candidate::end_seconds, ""),
                      field("evidence", &Candidate::evidence,
                            "Audio evidence for a suspected inhale; never a claim based on text alone.")};
  }
};

struct Event {
  // "inhale-1", "inhale-2", ... from the review tool; choices, intents and rows refer to it.
  std::string id;
  Candidate candidate;
  Decision decision = Decision::pending;
  // The contextual audio sample, as a workspace path.
  std::string sample_path;
  // Where the sample starts on the source clock.
  double sample_source_start_seconds = 0;

  static constexpr std::string_view record_name = "Event";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("id", &Event::id, ""), field("candidate", &Event::candidate, ""),
                      field("decision", &Event::decision, ""), field("sample_path", &Event::sample_path, ""),
                      field("sample_source_start_seconds", &Event::sample_source_start_seconds, "")};
  }
};

}  // namespace zuvo
