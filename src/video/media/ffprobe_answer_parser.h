// Reads FFprobe's JSON answer (the media probe's command) into a MediaInfo.
// Pure: no I/O, so every rule can be checked against a table of answers.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "video/media/media_info.h"

namespace zuvo {

Result<MediaInfo> media_info_from_ffprobe_answer(std::string display_name, std::string_view answer);

}  // namespace zuvo
