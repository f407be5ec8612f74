// Holding a stream's last picture on where its frames do not tell where it ends.
#pragma once

#include <string_view>

namespace zuvo {

// Clones the last picture at the stream's own rate for as long as what follows asks for
// more: a decoder ends a stream whose frames carry no duration (a browser's WebM) a guessed
// tick after its last frame, though the recording shows that frame to its end, and an
// `fps` given that end drops the frame, its slot not begun before it. So it goes before
// the `fps` that paces the stream, which thins the clones (a clock's rate makes one a
// millisecond); a trim after them, or the output's "-t", ends the picture.
inline constexpr std::string_view kHoldLastPictureFilter = "tpad=stop=-1:stop_mode=clone";

}  // namespace zuvo
