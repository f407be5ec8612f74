// The B-roll render behind `video_render_broll`: windows of the A-roll picture replaced
// by B-roll footage with alpha fades, while the A-roll's timeline and first audio stream
// pass through untouched (the sound encoded only where MP4 cannot hold its codec).
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/async.h"
#include "base/record.h"
#include "base/result.h"
#include "video/acceleration/acceleration_report.h"
#include "video/args/broll_args.h"
#include "video/encoding/encoder_selector.h"

namespace zuvo {

struct EngineContext;

struct BrollRender {
  AccelerationReport acceleration;
  EncoderChoice encoder;
  std::string a_roll_path;
  std::string b_roll_path;
  std::string output_path;
  std::vector<BrollPlacement> placements;
  U8 transition_frames;
  double transition_seconds = 0;
  double output_duration_seconds = 0;
  U64 width;
  U64 height;
  // The A-roll's rate exactly as FFprobe wrote it ("30000/1001").
  std::string frame_rate;
  std::string audio_source;

  static constexpr std::string_view record_name = "BrollRender";
  static constexpr auto fields() {
    return std::tuple{field("acceleration", &BrollRender::acceleration, ""),
                      field("encoder", &BrollRender::encoder, ""),
                      field("a_roll_path", &BrollRender::a_roll_path, ""),
                      field("b_roll_path", &BrollRender::b_roll_path, ""),
                      field("output_path", &BrollRender::output_path, ""),
                      field("placements", &BrollRender::placements, ""),
                      field("transition_frames", &BrollRender::transition_frames, ""),
                      field("transition_seconds", &BrollRender::transition_seconds, ""),
                      field("output_duration_seconds", &BrollRender::output_duration_seconds, ""),
                      field("width", &BrollRender::width, ""),
                      field("height", &BrollRender::height, ""),
                      field("frame_rate", &BrollRender::frame_rate, ""),
                      field("audio_source", &BrollRender::audio_source, "")};
  }
};

// Every check runs before FFmpeg, so a refused request writes nothing; a failed run or
// orientation check removes the output; a lineage failure leaves the finished output.
// Copies the context and arguments into the task it returns.
Task<Result<BrollRender>> render_broll(const EngineContext& context, RenderBrollArgs args);

}  // namespace zuvo
