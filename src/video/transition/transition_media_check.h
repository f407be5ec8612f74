// The media a picture transition waits for. FFmpeg's `xfade` waits for the second clip's
// frames until the transition has run its length, and when the second file holds less
// real media there than its container declares (a file cut short, a forged duration) it
// waits for ever: the render never ends. So the start of the second range is decoded first
// and measured.
#pragma once

#include <filesystem>
#include <string>

#include "base/async.h"
#include "base/result.h"
#include "video/args/time_range.h"
#include "video/media/frame_grid.h"

namespace zuvo {

struct EngineContext;

struct SecondClipMedia {
  // As the caller passed it, for the message.
  std::string input_path;
  std::filesystem::path file;
  ClipRange range;
  double transition_seconds = 0;
  // The longer frame of the two inputs.
  double frame_seconds = 0;
  // The second input's frames around the range: a picture held on screen (a recorder's still)
  // is media for as long as it is shown, though FFmpeg decodes it once.
  FrameGrid grid;
};

// Decodes the picture from the range's start for the transition and two frames (or the
// whole range, when shorter): the transition plus one frame must be real media, since the
// clip's first frame may start up to a frame after the range; the last picture decoded counts
// for as long as the grid shows it on screen. Else "second_input_path
// <path> holds too little media for the transition at <start> seconds: expected <s>
// seconds, found <s> seconds".
Task<Status> check_second_clip_media(const EngineContext& context, SecondClipMedia clip);

}  // namespace zuvo
