// Arguments of video_propose_clips and video_render_clip_plan.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/args/time_range.h"

namespace zuvo {

// The container, and extension, of every rendered clip.
enum class ClipFormat { mov, mp4 };

template <>
struct EnumInfo<ClipFormat> {
  static constexpr std::string_view name = "ClipFormat";
  // Each value's word is kept here once. clip_format_extension looks it up through enum_word, so
  // ClipFormat::mp4 gives "mp4", and changing a word changes both the accepted argument and the
  // file extension.
  static constexpr std::array values = {EnumValue<ClipFormat>{ClipFormat::mov, "mov"},
                                        EnumValue<ClipFormat>{ClipFormat::mp4, "mp4"}};
};

// The ranges (count 1..10, 1 <= min <= max <= 600) are the operation's checks.
struct ProposeClipsArgs {
  std::string transcript_path;
  std::string creative_prompt;
  Usize count;
  // Both bounds start at 0, below the lowest allowed length of 1, and fields() gives neither a
  // schema_default(), so 0 only marks a length that nobody has set.
  double min_seconds = 0;
  double max_seconds = 0;
  // Absent: none.
  std::vector<std::string> topic_terms;
  std::string output_name;

  static constexpr std::string_view record_name = "ProposeClipsArgs";
  // A key reaches its member only through this list, so a member added to the struct alone would
  // not be read. Only topic_terms carries schema_default(), which lets a request omit it and get
  // an empty list; the other keys must be present.
  static constexpr auto fields() {
    return std::tuple{
        field("transcript_path", &ProposeClipsArgs::transcript_path, ""),
        field("creative_prompt", &ProposeClipsArgs::creative_prompt, ""),
        field("count", &ProposeClipsArgs::count,
              "Requested count 1..10; fewer matches are explicitly reported, never fabricated."),
        field("min_seconds", &ProposeClipsArgs::min_seconds, ""),
        field("max_seconds", &ProposeClipsArgs::max_seconds, ""),
        field("topic_terms", &ProposeClipsArgs::topic_terms,
              "Optional prompt-resolved topical terms for transparent lexical ranking.")
            .schema_default(),
        field("output_name", &ProposeClipsArgs::output_name, "")};
  }
};

struct RenderClipPlanArgs {
  std::string plan_path;
  std::vector<std::string> approved_clip_ids;
  std::string output_prefix;
  // mov is only the starting value of a record built in code: the field has no schema_default(),
  // so a request has to name its format, unlike quality, whose optional may be absent.
  ClipFormat format = ClipFormat::mov;
  // Absent or null: draft.
  std::optional<RenderQuality> quality;
  // Absent or null: true.
  std::optional<bool> export_beside_source;

  static constexpr std::string_view record_name = "RenderClipPlanArgs";
  static constexpr auto fields() {
    return std::tuple{
        field("plan_path", &RenderClipPlanArgs::plan_path, ""),
        field("approved_clip_ids", &RenderClipPlanArgs::approved_clip_ids,
              "IDs approved by the user AFTER reviewing the proposal's exact ranges."),
        field("output_prefix", &RenderClipPlanArgs::output_prefix, ""),
        field("format", &RenderClipPlanArgs::format, ""),
        field("quality", &RenderClipPlanArgs::quality, ""),
        field("export_beside_source", &RenderClipPlanArgs::export_beside_source, "")};
  }
};

// "mov" or "mp4": the extension is the value's own word.
constexpr std::string_view clip_format_extension(ClipFormat format) { return enum_word(format); }

}  // namespace zuvo
