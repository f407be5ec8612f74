/*
 * Decides for each input whether FFmpeg decodes it with VideoToolbox or on the CPU, and writes the
 * matching input arguments. A probe run decodes one frame, its outcome is reduced to an optional
 * failure text, and that text together with the mode gives the decision. Callers can take the
 * decision alone, have probe and arguments done in one go, or bring a probe result they already
 * hold. The last two share the same final step, so their commands come out alike.
 */
#include "video/acceleration/decode_choice.h"

#include "base/text.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/log_level.h"

namespace zuvo {
namespace {

InputAcceleration acceleration_of(std::string label, AccelerationBackend backend,
                                  std::optional<std::string> fallback_reason) {
  InputAcceleration out;
  out.input_path = std::move(label);
  out.backend = backend;
  out.fallback_reason = std::move(fallback_reason);
  return out;
}

// Why the probe did not verify VideoToolbox decoding; none when it did.
std::optional<std::string> probe_failure(const Result<std::optional<platform::ChildOutput>>& ran) {
  // The checks go from the run itself to its evidence: no result at all, no result in time, a
  // failed exit, then a clean exit that proves nothing.
  if (!ran.ok()) return ran.error().single_line();
  if (!ran->has_value()) return std::string("hardware decode probe timed out");
  const platform::ChildOutput& output = **ran;
  if (!output.exit.success()) {
    return "hardware decoding not verified for this input: " + stderr_excerpt(output.stderr_lines);
  }
  // A zero exit is not enough, because FFmpeg can fall back to software decoding and still
  // succeed.
  if (!has_videotoolbox_decode_evidence(utf8_lossy(output.stderr_lines.kept_text()))) {
    return std::string("FFmpeg completed the probe without hardware decoder evidence for this input");
  }
  return std::nullopt;
}

}  // namespace

DecoderSettings decoder_settings(const EngineContext& context) {
  return DecoderSettings{context.tools.ffmpeg, context.decoder, context.hardware_probe_timeout};
}

platform::ChildCommand decode_probe_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& input) {
  platform::ChildCommand command;
  command.program = ffmpeg;
  command.args = {"-hide_banner", "-nostdin"};
  append_ffmpeg_log_level(command.args, FfmpegLogLevel::debug);
  // One frame of the first video stream is decoded and thrown away by the null muxer, which keeps
  // the probe short and writes no file.
  command.args.insert(command.args.end(), {"-nostats", "-hwaccel", "videotoolbox", "-noautorotate", "-i",
                                           input.string(), "-map", "0:v:0", "-frames:v", "1", "-an", "-f", "null",
                                           "-"});
  // Chooses the stderr lines by the decoder evidence that probe_failure later looks for in the
  // kept text.
  command.keep_stderr_line = is_videotoolbox_decode_line;
  return command;
}

// A CPU fallback after a timeout reads "Zuvo decoder: Cpu (hardware decode probe timed out)";
// without a reason the brackets are left out.
std::string decoder_line(const InputAcceleration& acceleration) {
  std::string line = "Zuvo decoder: " + std::string(acceleration_backend_display_name(acceleration.backend));
  if (acceleration.fallback_reason) line += " (" + *acceleration.fallback_reason + ")";
  return line;
}

Task<Result<DecodeProbe>> run_decode_probe(std::filesystem::path input, DecoderSettings settings) {
  // No child is started here. The empty failure means "not probed", not "verified", so the mode
  // has to go along with the probe to decide_decoder.
  if (settings.mode == AccelerationMode::software) co_return DecodeProbe{};
  auto probing = run_bounded_probe(decode_probe_command(settings.ffmpeg, input), settings.probe_timeout);
  const auto ran = co_await std::move(probing);
  // An abandoned render is not a machine without VideoToolbox.
  if (!ran.ok() && ran.error().kind() == ErrorKind::cancelled) co_return ran.error();
  co_return DecodeProbe{probe_failure(ran)};
}

Result<InputAcceleration> decide_decoder(std::string label, const DecodeProbe& probe, AccelerationMode mode) {
  // Only hardware mode turns a failed probe into an error, and it returns before any decoder line
  // is written. Automatic mode keeps the same text as the fallback reason.
  if (probe.failure && mode == AccelerationMode::hardware) {
    return Error(*probe.failure).context(std::string(kHardwareDecodeRequired));
  }
  InputAcceleration chosen;
  // Must be tested before the probe: software mode has no failure either, and would otherwise end
  // up in the VideoToolbox branch.
  if (mode == AccelerationMode::software) {
    chosen = acceleration_of(std::move(label), AccelerationBackend::cpu, std::nullopt);
  } else if (probe.failure) {
    chosen = acceleration_of(std::move(label), AccelerationBackend::cpu, probe.failure);
  } else {
    chosen = acceleration_of(std::move(label), AccelerationBackend::videotoolbox, std::nullopt);
  }
  write_diagnostic_line(decoder_line(chosen));
  return chosen;
}

Task<Result<InputAcceleration>> probe_hardware_decode(std::string label, std::filesystem::path input,
                                                      DecoderSettings settings) {
  // Copied out first, since `settings` is moved into the probe and the mode is still needed for
  // the decision.
  const AccelerationMode mode = settings.mode;
  auto probing = run_decode_probe(std::move(input), std::move(settings));
  auto probed = co_await std::move(probing);
  if (!probed.ok()) co_return std::move(probed).error();
  co_return decide_decoder(std::move(label), *probed, mode);
}

std::vector<std::string> decoded_input_args(const InputAcceleration& acceleration,
                                            const std::filesystem::path& input) {
  // Every backend other than videotoolbox is written as "none".
  const bool hardware = acceleration.backend == AccelerationBackend::videotoolbox;
  std::vector<std::string> args;
  append_ffmpeg_log_level(args, FfmpegLogLevel::debug);
  // FFmpeg applies these options to the next "-i", so they must stand before it, and each further
  // input needs its own set.
  args.insert(args.end(), {"-nostats", "-hwaccel", hardware ? "videotoolbox" : "none", "-i", input.string()});
  return args;
}

Task<Result<DecodedRenderInput>> add_decoded_input(platform::ChildCommand command, std::string label,
                                                   std::filesystem::path input, DecoderSettings settings) {
  const AccelerationMode mode = settings.mode;
  // `input` is passed as a copy because the arguments built after the probe need the path again.
  auto probing = run_decode_probe(input, std::move(settings));
  auto probed = co_await std::move(probing);
  if (!probed.ok()) co_return std::move(probed).error();
  co_return add_probed_input(std::move(command), std::move(label), input, *probed, mode);
}

Result<DecodedRenderInput> add_probed_input(platform::ChildCommand command, std::string label,
                                            const std::filesystem::path& input, const DecodeProbe& probe,
                                            AccelerationMode mode) {
  auto decided = decide_decoder(std::move(label), probe, mode);
  if (!decided.ok()) return std::move(decided).error();
  // Built while `decided` still holds its value; the return below moves it out. The arguments go
  // at the end of the command, so inputs keep the order in which they were added.
  const auto args = decoded_input_args(*decided, input);
  command.args.insert(command.args.end(), args.begin(), args.end());
  return DecodedRenderInput{std::move(command), std::move(decided).value()};
}

}  // namespace zuvo
