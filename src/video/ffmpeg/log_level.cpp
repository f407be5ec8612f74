/*
 * Adds the option and its value at the end of the caller's list.
 */
#include "video/ffmpeg/log_level.h"

namespace zuvo {

void append_ffmpeg_log_level(std::vector<std::string>& args, FfmpegLogLevel level) {
  args.insert(args.end(), {"-loglevel", level == FfmpegLogLevel::debug ? "+level+debug" : "+level+info"});
}

}  // namespace zuvo
