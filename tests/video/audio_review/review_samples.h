// Reviews for the review-record tests: one with every member set, one with only
// the required ones, and the record comparison the tests use.
#pragma once

#include <string>

#include "video/audio_review/review_document.h"

namespace zuvo::testing {

// Every member present, nested records included.
inline Review full_review() {
  Review review;
  review.input_path = "clip.mp4";
  review.source_sha256 = "5ca1ab1e";
  review.duration_seconds = 10;
  review.events = {
      Event{"inhale-1", Candidate{1, 1.5, "soft intake before the phrase"}, Decision::pending, "r-inhale-1.wav", 0},
      Event{"inhale-2", Candidate{5, 5.25, "sharp breath"}, Decision::remove, "r-inhale-2.wav", 4}};
  review.parent_review = ".marlet/artifacts/first.json";
  review.user_response = "cut the second";
  review.detection = Detection{"acoustic-inhale-candidates-v1",    Sensitivity::balanced, -20.5, -38, 1250, "5ca1ab1e",
                               "Experimental acoustic candidates."};
  review.removal_intents = {RemovalIntent{"row-1", "inhale-1", "Inhale 1", true, "needs_boundary_validation",
                                          "r-inhale-1.wav", 0, 0.75, SelectedRange{1.1, 1.4, 3}}};
  review.automatic_ranges = {ClipRange{7, 7.5}};
  review.baseline_source = BaselineSource{"takes/original.mov", "0ddba11", {{0, 2}, {3, 11}}, "cleanup.json"};
  review.agent_assessment =
      AgentAssessment{"host-model",
                      "remove breaths",
                      {AgentChoice{"inhale-1", Decision::pending, ClipRange{1, 1.4}, "listened twice", {"a.wav"}},
                       AgentChoice{"inhale-2", Decision::remove, ClipRange{5, 5.25}, "clear breath", {}}}};
  return review;
}

// Only the required members; the lists that default to empty stay empty.
inline Review bare_review() {
  Review review;
  review.input_path = "clip.mp4";
  review.source_sha256 = "5ca1ab1e";
  review.duration_seconds = 2;
  return review;
}

// Records are equal when they write the same document.
inline std::string written(const Review& review) { return to_compact_json(write_record(review)); }

}  // namespace zuvo::testing
