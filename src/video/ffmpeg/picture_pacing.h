// How a render brings a stream's pictures to its output's rate before it draws on them or
// joins them, so an overlay's window or a transition is decided at every output picture,
// also over a still that lasts seconds: one decision for captions, B-roll and transitions.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "video/media_info.h"

namespace zuvo {

struct PicturePacing {
  // As FFmpeg reads it: "30000/1001", "30".
  std::string rate;
  // Clones the last picture for as long as what follows asks for more: a decoder ends a
  // stream whose frames carry no duration (a browser's WebM) a guessed tick after its last
  // frame, though the recording shows that frame to its end, and an `fps` given that end
  // drops the frame, its slot not begun before it. It goes before the `fps`, which thins the
  // clones; a trim after them, or the output's "-t", ends the picture.
  bool hold_last_picture = false;
  // The clock the paced pictures are stamped on after the pacing ("1/15360"); none: the
  // pacing's own, one tick a frame.
  std::optional<std::string> clock = std::nullopt;
};

// The pacing of an output at `input`'s nominal rate (nominal_frame_rate_text, with its
// errors), holding the last picture of a stream that states its container's clock, whose
// frames do not tell where it ends. A render may hold more: captions hold every source's last
// picture up to their output's end, and a transition holds a clip's where its cut ends in a
// still (transition_input_filter).
Result<PicturePacing> output_pacing(const MediaInfo& input);

// The filters that pace a picture chain: ",fps=<rate>", after ",tpad=stop=-1:stop_mode=clone"
// where the last picture is held, and before ",settb=<clock>" where one is given.
std::string picture_pacing_filters(const PicturePacing& pacing);

}  // namespace zuvo
