/*
 * Decides whether FFmpeg encodes with VideoToolbox or in software and writes the matching
 * arguments. The decision rests on a short trial encode and is kept in the selector's cell, so a
 * later render sharing that cell need not probe again. A failed probe is an error in hardware mode
 * and otherwise a fallback whose reason travels with the choice. select_encoder joins the steps:
 * it awaits the decision, appends the arguments to the caller's command and logs the choice.
 */
#include "video/encoding/encoder_selection.h"

#include <algorithm>

#include "video/child_runs/diagnostic_line.h"
#include "video/child_runs/timed_child.h"
#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

// Bits per second for each pixel of the frame; the frame rate does not enter. At 1920 by 1080 the
// standard factor gives 12441600 bit/s and the draft one 6220800, before the limits are applied.
constexpr std::uint64_t kStandardBitsPerPixel = 6;
constexpr std::uint64_t kDraftBitsPerPixel = 3;

// No reason means software was asked for; a reason means it stands in for hardware that failed its
// probe.
EncoderChoice software_choice(std::optional<std::string> fallback_reason) {
  return EncoderChoice{std::string(kSoftwareEncoderCodec), false, std::move(fallback_reason)};
}

// Why the VideoToolbox encoder is not usable; none when the probe succeeded. No log
// evidence is asked of a successful run.
std::optional<std::string> probe_failure(const Result<std::optional<platform::ChildOutput>>& ran,
                                         std::chrono::milliseconds timeout) {
  // Three failures are told apart in turn: the run gave an error, it gave no output within the
  // time, or it ended with a failing exit. The order matters, since each test makes the next
  // dereference valid.
  if (!ran.ok()) return ran.error().single_line();
  if (!ran->has_value()) {
    const double seconds = std::chrono::duration<double>(timeout).count();
    return "VideoToolbox probe timed out after " + shortest_decimal(seconds) + " seconds";
  }
  const platform::ChildOutput& output = **ran;
  if (!output.exit.success()) return "VideoToolbox encode probe failed: " + stderr_excerpt(output.stderr_lines);
  return std::nullopt;
}

// The decision itself, run by the one caller holding the selector's gate.
Task<Result<EncoderChoice>> make_decision(std::filesystem::path ffmpeg, AccelerationMode mode,
                                          std::chrono::milliseconds timeout) {
  // Software mode starts no probe, so it works the same where VideoToolbox is missing.
  if (mode == AccelerationMode::software) co_return software_choice(std::nullopt);
  auto probing = run_bounded_probe(encode_probe_command(ffmpeg), timeout);
  const auto ran = co_await std::move(probing);
  // Abandoned: nothing is decided, and the gate goes to the next render.
  if (!ran.ok() && ran.error().kind() == ErrorKind::cancelled) co_return ran.error();
  auto failure = probe_failure(ran, timeout);
  if (!failure) co_return EncoderChoice{std::string(kHardwareEncoderCodec), true, std::nullopt};
  // Hardware mode does not fall back: the probe's failure becomes the error, with the encoder's
  // unavailability as its context.
  if (mode == AccelerationMode::hardware) {
    co_return Error(std::move(*failure)).context(std::string(kHardwareEncoderUnavailable));
  }
  co_return software_choice(std::move(failure));
}

}  // namespace

platform::ChildCommand encode_probe_command(const std::filesystem::path& ffmpeg) {
  platform::ChildCommand command;
  command.program = ffmpeg;
  // Encodes two frames of a generated picture into the null muxer, so no media file is read or
  // written. "-allow_sw 0" keeps VideoToolbox from passing with a software encoder of its own, and
  // the pixel format is the one the renders use.
  command.args = {"-hide_banner", "-nostdin", "-v",       "error",   "-f",       "lavfi",
                  "-i",           "color=size=128x128:rate=24",       "-frames:v", "2",
                  "-c:v",         std::string(kHardwareEncoderCodec), "-allow_sw", "0",
                  "-pix_fmt",     std::string(kOutputPixelFormat), "-b:v",     "1000000", "-f",       "null",
                  "-"};
  return command;
}

std::uint64_t hardware_bit_rate(std::uint64_t width, std::uint64_t height, RenderQuality quality) {
  const std::uint64_t factor = quality == RenderQuality::standard ? kStandardBitsPerPixel : kDraftBitsPerPixel;
  std::uint64_t pixels = 0;
  std::uint64_t bits = 0;
  // If either product passes 64 bits, the true rate lies above the maximum anyway, so the maximum
  // is the right answer and not a wrapped small number.
  if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, factor, &bits)) {
    return kMaxHardwareBitRate;
  }
  // Small frames are raised to the minimum, a size of zero included.
  return std::clamp(bits, kMinHardwareBitRate, kMaxHardwareBitRate);
}

std::vector<std::string> encoder_arguments(const EncoderChoice& choice, std::uint64_t width, std::uint64_t height,
                                           RenderQuality quality) {
  // Hardware is given a bit rate worked out from the frame size. The software branches aim at a
  // constant quality with "-crf" instead, so width and height play no part there.
  if (choice.hardware_accelerated) {
    return {"-c:v", std::string(kHardwareEncoderCodec), "-allow_sw", "0", "-pix_fmt", std::string(kOutputPixelFormat),
            "-b:v", std::to_string(hardware_bit_rate(width, height, quality))};
  }
  // FFmpeg converts full-range pictures to the output's limited range on the way.
  if (quality == RenderQuality::standard) {
    return {"-c:v", std::string(kSoftwareEncoderCodec), "-preset", "medium", "-crf", "20", "-pix_fmt",
            std::string(kOutputPixelFormat)};
  }
  // A higher crf means lower quality and a smaller file; with the fastest preset, a draft gives up
  // quality and compression for speed.
  return {"-c:v", std::string(kSoftwareEncoderCodec), "-preset", "ultrafast", "-crf", "28", "-pix_fmt",
          std::string(kOutputPixelFormat)};
}

std::string encoder_line(const EncoderChoice& choice) {
  std::string line = "Zuvo encoder: " + choice.codec;
  if (choice.fallback_reason) line += " (fallback: " + *choice.fallback_reason + ")";
  return line;
}

Task<Result<EncoderChoice>> decide_encoder(EncoderSelector selector) {
  // A stored decision is read without waiting at the gate.
  if (auto stored = selector.choice()->peek()) co_return std::move(*stored);
  const auto cell = selector.choice();
  // The lambda holds its own copy of the selector, so the decision it starts does not depend on
  // this function's variables.
  auto deciding = cell->get_or_try_init([selector] {
    return make_decision(selector.ffmpeg(), selector.mode(), selector.probe_timeout());
  });
  co_return co_await std::move(deciding);
}

Task<Result<SelectedEncoder>> select_encoder(EncoderSelector selector, platform::ChildCommand command,
                                             std::uint64_t width, std::uint64_t height, RenderQuality quality) {
  auto deciding = decide_encoder(std::move(selector));
  auto decided = co_await std::move(deciding);
  if (!decided.ok()) co_return std::move(decided).error();
  // The arguments go at the end of the command: inputs and maps must already be there, and the
  // output is to be added by the caller afterwards.
  const auto args = encoder_arguments(*decided, width, height, quality);
  command.args.insert(command.args.end(), args.begin(), args.end());
  // Logged before the return below moves the choice out of decided.
  write_diagnostic_line(encoder_line(*decided));
  co_return SelectedEncoder{std::move(command), std::move(decided).value()};
}

OrderedJson encoder_report_json(const EncoderChoice& choice) { return write_record(choice); }

// Holds the same fields as encoder_report_json, converted to the generic Json that the cut report
// is built from.
Json encoder_choice_to_value(const EncoderChoice& choice) { return Json(write_record(choice)); }

}  // namespace zuvo
