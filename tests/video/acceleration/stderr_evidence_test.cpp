/*
 * Runs three scanners over the same sample of standard error: hardware decoding, hardware encoding
 * and a Metal device. Every row states all three answers, so a mark that sets off the wrong
 * scanner fails as surely as one that is missed. The rows cover both line endings, a last line
 * without one, and marks split over two lines.
 */
#include "video/acceleration/stderr_evidence.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

struct EvidenceCase {
  std::string_view stderr_text;
  bool decode;
  bool encoder;
  bool metal;
};

TEST(StderrEvidenceTest, EachMarkMustStandOnOneLine) {
  const EvidenceCase cases[] = {
      {"", false, false, false},
      {"[h264 @ 0x1] Format videotoolbox_vld chosen by get_format().\n", true, false, false},
      {"Stream #0:0: Video: h264, pix_fmt: videotoolbox_vld\r\n", true, false, false},
      // Both decode words, but on different lines.
      {"Format videotoolbox_vld\nchosen by get_format", false, false, false},
      {"  Stream #0:0 -> #0:0 (h264 (native) -> h264 (h264_videotoolbox))\n", false, true, false},
      {"Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n", false, false, false},
      {"Stream #0:0 -> #0:0\nencoder: h264_videotoolbox\n", false, false, false},
      {"Stream #0:0 -> #0:0 (H264_VIDEOTOOLBOX)\n", false, false, false},  // case matters
      {"ggml_metal_init: found device: Apple M2 Pro\n", false, false, true},
      {"ggml_metal_init: allocating\nusing device CPU\n", false, false, false},
      {"ggml_metal_init: found device: Apple M2\nStream #0:0 -> #0:0 (h264_videotoolbox)\n"
       "pix_fmt: videotoolbox_vld",
       true, true, true},
  };
  for (const auto& c : cases) {
    // The trace prints the sample in escaped form, so a failure shows which row it came from, line
    // breaks included.
    SCOPED_TRACE(::testing::PrintToString(c.stderr_text));
    EXPECT_EQ(has_videotoolbox_decode_evidence(c.stderr_text), c.decode);
    EXPECT_EQ(has_videotoolbox_encoder_evidence(c.stderr_text), c.encoder);
    EXPECT_EQ(has_metal_device_evidence(c.stderr_text), c.metal);
  }
}

}  // namespace
}  // namespace zuvo
