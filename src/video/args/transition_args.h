// Arguments of `video_render_transition`: one range of each of two videos and the join between them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"
#include "video/args/time_range.h"

namespace zuvo {

// Describes one join of two source ranges and the styles it can take. EnumInfo gives each style
// its JSON spelling and help text, and RenderTransitionArgs binds the two inputs, their ranges and
// the chosen style to keys through fields(). The record only holds values: it checks neither the
// ranges nor whether a frame count suits the style.
enum class TransitionKind { hard_cut, audio_crossfade, dissolve, dip_to_black, wipe_left, slide_left };

template <>
struct EnumInfo<TransitionKind> {
  using K = TransitionKind;
  static constexpr std::string_view name = "TransitionKind";
  // A new enumerator needs an entry here too. The array deduces its size from the list, so this
  // declaration still compiles when one is left out.
  static constexpr std::array values = {
      EnumValue<K>{K::hard_cut, "hard_cut", "Immediate video and audio cut."},
      EnumValue<K>{K::audio_crossfade, "audio_crossfade", "Immediate video cut with a short handled audio crossfade."},
      EnumValue<K>{K::dissolve, "dissolve", "Conventional video dissolve with matching audio crossfade."},
      EnumValue<K>{K::dip_to_black, "dip_to_black", "Brief fade through black with matching audio crossfade."},
      EnumValue<K>{K::wipe_left, "wipe_left", "Leftward wipe with matching audio crossfade."},
      EnumValue<K>{K::slide_left, "slide_left", "Leftward slide with matching audio crossfade."},
  };
};

struct RenderTransitionArgs {
  std::string first_input_path;
  // Start is inclusive and end exclusive, so 1.5 to 4.0 covers 2.5 seconds.
  ClipRange first_range;
  std::string second_input_path;
  // Independent of first_range: both paths may name the same file, and the record does not compare
  // the two ranges.
  ClipRange second_range;
  TransitionKind transition = TransitionKind::hard_cut;
  // Absent: kDefaultFadeFrames; the operation checks the range.
  std::optional<U8> duration_frames;
  std::string output_name;
  // Kept optional so that absence survives reading; effective_quality turns it into draft.
  std::optional<RenderQuality> quality;

  static constexpr std::string_view record_name = "RenderTransitionArgs";
  // duration_frames is counted at the first video's frame rate, so the default of 8 frames lasts
  // 0.32 s at 25 fps, whatever the rate of the second video.
  static constexpr auto fields() {
    return std::tuple{
        field("first_input_path", &RenderTransitionArgs::first_input_path,
              "Workspace-relative path to the first video."),
        field("first_range", &RenderTransitionArgs::first_range, "Source range retained from the first video."),
        field("second_input_path", &RenderTransitionArgs::second_input_path,
              "Workspace-relative path to the second video. May be the same as the first."),
        field("second_range", &RenderTransitionArgs::second_range, "Source range retained from the second video."),
        field("transition", &RenderTransitionArgs::transition, "Transition style to render."),
        field("duration_frames", &RenderTransitionArgs::duration_frames,
              "Transition duration in frames at the first video's frame rate. Range: 2 to 30. Defaults to 8."),
        field("output_name", &RenderTransitionArgs::output_name,
              "New MP4 filename written under .marlet/artifacts. Existing files are never overwritten."),
        field("quality", &RenderTransitionArgs::quality, "Render quality: draft or standard. Defaults to draft.")};
  }
};

}  // namespace zuvo
