// Encoder selection: every render that writes H.264 takes its video-encoder arguments
// from the engine context's EncoderSelector. The first render of a process decides,
// by encoding two tiny frames with VideoToolbox, while concurrent renders wait for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.h"
#include "base/json.h"
#include "base/result.h"
#include "platform/child_process.h"
#include "video/args/time_range.h"
#include "video/encoding/encoder_selector.h"

namespace zuvo {

inline constexpr std::string_view kHardwareEncoderCodec = "h264_videotoolbox";
inline constexpr std::string_view kSoftwareEncoderCodec = "libx264";
// Every render's picture: 8-bit 4:2:0, the only H.264 phones, QuickTime and browsers play,
// whatever the source's depth, subsampling or range and whatever a filter graph negotiates.
inline constexpr std::string_view kOutputPixelFormat = "yuv420p";
inline constexpr std::uint64_t kMinHardwareBitRate = 1'000'000;
inline constexpr std::uint64_t kMaxHardwareBitRate = 100'000'000;
inline constexpr std::string_view kHardwareEncoderUnavailable =
    "hardware encoder unavailable; use MARLET_ENCODER=software to opt out";

// The probe's exact command line.
platform::ChildCommand encode_probe_command(const std::filesystem::path& ffmpeg);

// Bits per second for VideoToolbox: pixels times 6 ("standard") or 3 ("draft"), kept
// within 1,000,000..100,000,000 (an overflowing product counts as the ceiling).
std::uint64_t hardware_bit_rate(std::uint64_t width, std::uint64_t height, RenderQuality quality);

// The arguments a render appends for `choice`, sized to its output picture; both encoders
// are asked for `kOutputPixelFormat`.
std::vector<std::string> encoder_arguments(const EncoderChoice& choice, std::uint64_t width, std::uint64_t height,
                                           RenderQuality quality);

// "Zuvo encoder: " + codec, then " (fallback: " + reason + ")" when there is one.
std::string encoder_line(const EncoderChoice& choice);

// The process's decision: the stored one, or the first decider's, waited for behind the
// selector's gate. In "hardware" mode a failed probe is returned as the error and not
// kept, so the next caller probes again. Cancelling the wait kills a running probe and
// returns the gate.
Task<Result<EncoderChoice>> decide_encoder(EncoderSelector selector);

struct SelectedEncoder {
  // The render command with the encoder arguments appended.
  platform::ChildCommand command;
  EncoderChoice choice;
};

// Obtains the decision, appends its arguments for a `width` x `height` output, writes the
// "Zuvo encoder: " line and gives a copy of the choice. Callers append "-c:a" and the
// rest afterwards. A failed "hardware" decision writes no line.
Task<Result<SelectedEncoder>> select_encoder(EncoderSelector selector, platform::ChildCommand command,
                                             std::uint64_t width, std::uint64_t height, RenderQuality quality);

// {"codec", "hardware_accelerated", "fallback_reason"} in that order, for the "encoder" member
// written right after "acceleration".
OrderedJson encoder_report_json(const EncoderChoice& choice);
// The same as a generic value (keys in byte order), put under "encoder" beside "acceleration".
Json encoder_choice_to_value(const EncoderChoice& choice);

}  // namespace zuvo
