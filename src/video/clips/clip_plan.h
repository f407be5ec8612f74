// The clip plan: proposed clips bound to their source video by its stamp, saved for
// the user's approval and read back by the clip render.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "video/args/time_range.h"

namespace zuvo {

inline constexpr std::string_view kClipPlanLimitations =
    "Sentence/gap and keyword heuristics only; review standalone meaning and audible boundaries. Fewer candidates "
    "means insufficient non-overlapping boundary-aligned matches. No crop/reframe, ranking model or generated "
    "B-roll.";

struct ClipCandidate {
  // "clip-" + the 1-based positions of the first and last word: clip-12-57.
  std::string id;
  std::string first_word_id;
  std::string last_word_id;
  // First word's start to last word's end.
  ClipRange range;
  // The words' texts joined with one space.
  std::string transcript_excerpt;
  Usize topic_matches;

  static constexpr std::string_view record_name = "ClipCandidate";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("id", &ClipCandidate::id, ""),
                      field("first_word_id", &ClipCandidate::first_word_id, ""),
                      field("last_word_id", &ClipCandidate::last_word_id, ""),
                      field("range", &ClipCandidate::range, ""),
                      field("transcript_excerpt", &ClipCandidate::transcript_excerpt, ""),
                      field("topic_matches", &ClipCandidate::topic_matches, "")};
  }
};

struct ClipPlan {
  // The transcript's source video, as the transcript stores it.
  std::string input_path;
  std::string transcript_path;
  std::string creative_prompt;
  // compute_source_stamp of the source video at proposal time.
  std::string source_stamp;
  Usize requested_count;
  double min_seconds = 0;
  double max_seconds = 0;
  // Best first.
  std::vector<ClipCandidate> candidates;
  bool requires_user_approval = true;
  std::string limitations;

  static constexpr std::string_view record_name = "ClipPlan";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("input_path", &ClipPlan::input_path, ""),
                      field("transcript_path", &ClipPlan::transcript_path, ""),
                      field("creative_prompt", &ClipPlan::creative_prompt, ""),
                      field("source_stamp", &ClipPlan::source_stamp, ""),
                      field("requested_count", &ClipPlan::requested_count, ""),
                      field("min_seconds", &ClipPlan::min_seconds, ""),
                      field("max_seconds", &ClipPlan::max_seconds, ""),
                      field("candidates", &ClipPlan::candidates, ""),
                      field("requires_user_approval", &ClipPlan::requires_user_approval, ""),
                      field("limitations", &ClipPlan::limitations, "")};
  }
};

// The plan file's object: the ten fields and `plan_path`, every key in byte order.
Json clip_plan_value(const ClipPlan& plan, std::string_view plan_path);

// The plan at an already resolved path: refused past 32 MiB, "invalid Zuvo JSON document"
// with the reader's cause when it is no plan; other keys (plan_path) are ignored.
Result<ClipPlan> read_clip_plan(const std::filesystem::path& path);

}  // namespace zuvo
