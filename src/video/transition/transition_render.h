// The transition render behind `video_render_transition`: a range of a first video
// joined to a range of a second (maybe the same file) by a cut, an audio crossfade or a
// picture transition, as a new H.264 MP4 with AAC audio.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "base/async.h"
#include "base/record.h"
#include "base/result.h"
#include "video/acceleration/acceleration_report.h"
#include "video/args/transition_args.h"
#include "video/encoding/encoder_selector.h"

namespace zuvo {

struct EngineContext;

struct TransitionRender {
  AccelerationReport acceleration;
  EncoderChoice encoder;
  std::string first_input_path;
  std::string second_input_path;
  std::string output_path;
  TransitionKind transition = TransitionKind::hard_cut;
  // Both 0 for "hard_cut".
  U8 duration_frames;
  double transition_seconds = 0;
  double output_duration_seconds = 0;

  static constexpr std::string_view record_name = "TransitionRender";
  static constexpr auto fields() {
    return std::tuple{field("acceleration", &TransitionRender::acceleration, ""),
                      field("encoder", &TransitionRender::encoder, ""),
                      field("first_input_path", &TransitionRender::first_input_path, ""),
                      field("second_input_path", &TransitionRender::second_input_path, ""),
                      field("output_path", &TransitionRender::output_path, ""),
                      field("transition", &TransitionRender::transition, ""),
                      field("duration_frames", &TransitionRender::duration_frames, ""),
                      field("transition_seconds", &TransitionRender::transition_seconds, ""),
                      field("output_duration_seconds", &TransitionRender::output_duration_seconds, "")};
  }
};

// Every check runs before FFmpeg, so a refused request writes nothing; a failed run or
// orientation check removes the output; a lineage failure leaves the finished output.
// Copies the context and arguments into the task it returns.
Task<Result<TransitionRender>> render_transition(const EngineContext& context, RenderTransitionArgs args);

}  // namespace zuvo
