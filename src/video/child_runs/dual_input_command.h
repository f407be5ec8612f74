// The FFmpeg command of a render that decodes two videos (B-roll, transitions): each
// input added with its own decode probe (reported first, then second) and "-noautorotate", the graph and maps, then the
// video encoder sized to the output picture and the render's own tail.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/acceleration/acceleration_report.h"
#include "video/acceleration/decode_choice.h"
#include "video/args/time_range.h"
#include "video/encoding/encoder_selector.h"
#include "video/ffmpeg/input_seek.h"
#include "video/media/frame_size.h"

namespace zuvo {

struct RenderInputFile {
  // How reports name the input: its path as the tool received it.
  std::string label;
  std::filesystem::path file;
  // The decode probe that already ran beside the input probe, if one did.
  std::optional<DecodeProbe> decode_probe;
  // Where the render starts reading the input; its graph's trims must match.
  InputSeek seek;
  // Options for FFmpeg's reading of `file`, before its decoder options ("-f" "concat").
  std::vector<std::string> read_options = {};
};

struct DualInputCommandPlan {
  std::filesystem::path ffmpeg;
  DecoderSettings decoder;
  EncoderSelector encoder;
  RenderInputFile first;
  RenderInputFile second;
  // "-filter_complex", the graph and the "-map" pairs.
  std::vector<std::string> graph_and_maps;
  FrameSize frame;
  RenderQuality quality = RenderQuality::draft;
  // Everything after the video encoder, the output path last.
  std::vector<std::string> tail;
};

struct DualInputCommand {
  platform::ChildCommand command;
  // The two decoded inputs, first then second.
  std::vector<InputAcceleration> inputs;
  EncoderChoice encoder;
};

// Reports both decode probes (running any that did not run yet) and makes the encoder
// decision before anything runs; a "hardware"-mode failure of either ends here.
Task<Result<DualInputCommand>> build_dual_input_command(DualInputCommandPlan plan);

}  // namespace zuvo
