// What a child's standard error tells about the hardware it used. Each test
// takes the text (invalid UTF-8 already replaced) and looks for its marks on
// one line at a time; the marks are plain, case-sensitive substrings.
#pragma once

#include <string_view>

namespace zuvo {

// FFmpeg decoded on VideoToolbox: a line holding "pix_fmt: videotoolbox_vld"
// or "Format videotoolbox_vld chosen by get_format".
bool has_videotoolbox_decode_evidence(std::string_view stderr_text);

// FFmpeg encoded with the VideoToolbox H.264 encoder: its stream-mapping line
// holds both "->" and "h264_videotoolbox".
bool has_videotoolbox_encoder_evidence(std::string_view stderr_text);

// whisper-cli reported a Metal device: a line holding both "ggml_metal" and "device".
bool has_metal_device_evidence(std::string_view stderr_text);

// One line of the decode evidence above.
bool is_videotoolbox_decode_line(std::string_view line);

// Picks, from a log read line by line, the first line of each kind of evidence above: all
// the tests need, however long the log.
class HardwareEvidenceLines {
 public:
  bool first_of_its_kind(std::string_view line);

 private:
  bool decode_ = false;
  bool encoder_ = false;
  bool metal_ = false;
};

}  // namespace zuvo
