/*
 * Runs the media probe and the decode probe of a render's input side by side and joins their
 * results into one value. The input path is resolved first, an absent path becomes a decode task
 * that starts no child, and run_alongside then awaits both sides together. A media error leaves
 * before the decode result is looked at. A decode probe that could not verify VideoToolbox is no
 * error at this stage: it travels on inside DecodeProbe until the render decides on a decoder.
 */
#include "video/acceleration/input_probes.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "base/run_alongside.h"
#include "video/engine/engine_context.h"
#include "video/media/media_probe.h"
#include "video/media/stream_ends.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

using namespace asio::experimental::awaitable_operators;

// The file the decode probe reads; none when the path does not resolve (probe_media then
// reports why) or the render decodes no video.
std::optional<std::filesystem::path> decoded_file(const EngineContext& context, const std::string& input_path,
                                                  bool decodes_video) {
  if (!decodes_video) return std::nullopt;
  auto file = resolve_video_input(context.workspace_root, input_path);
  if (!file.ok()) return std::nullopt;
  return std::move(file).value();
}

// Lets callers always pair two tasks, even when there is nothing to decode. The nested result
// keeps three cases apart: none means no probe ran, an error means the run was cancelled, and a
// DecodeProbe means it finished, perhaps with a failure inside.
Task<std::optional<Result<DecodeProbe>>> decode_probe_of(std::optional<std::filesystem::path> input,
                                                         DecoderSettings settings) {
  if (!input) co_return std::nullopt;
  auto probing = run_decode_probe(std::move(*input), std::move(settings));
  co_return co_await std::move(probing);
}

// The probe's own failure is only a cancellation, which the caller's error already covers.
Result<std::optional<DecodeProbe>> reported(std::optional<Result<DecodeProbe>> decoded) {
  // None is a success here and stays none, so a render without a decode probe still gets its media
  // facts.
  if (!decoded) return std::optional<DecodeProbe>();
  if (!decoded->ok()) return std::move(*decoded).error();
  return std::optional<DecodeProbe>(std::move(*decoded).value());
}

// Both FFprobe runs at once; the first input's error comes first.
Task<Result<std::pair<MediaInfo, MediaInfo>>> probe_both_media(EngineContext context, std::string first_path,
                                                                std::string second_path) {
  // The context and both paths are this coroutine's own parameters, so they stay alive until both
  // child tasks have ended.
  auto first_probing = probe_media(context, first_path);
  auto second_probing = probe_media(context, second_path);
  // A failed probe comes back as a Result value, not as an exception, so && still waits for the
  // other one.
  auto [first, second] = co_await (std::move(first_probing) && std::move(second_probing));
  // The order of these two unwraps decides which error is returned when both inputs fail.
  auto first_media = ZUVO_CO_TRY(std::move(first));
  auto second_media = ZUVO_CO_TRY(std::move(second));
  co_return std::pair<MediaInfo, MediaInfo>(std::move(first_media), std::move(second_media));
}

using DecodeProbePair = std::pair<std::optional<Result<DecodeProbe>>, std::optional<Result<DecodeProbe>>>;

// Has no error of its own: each slot carries the outcome of its own input, and the caller unwraps
// them in order.
Task<DecodeProbePair> decode_probes_of(std::optional<std::filesystem::path> first,
                                       std::optional<std::filesystem::path> second, DecoderSettings settings) {
  auto first_probing = decode_probe_of(std::move(first), settings);
  auto second_probing = decode_probe_of(std::move(second), settings);
  auto [first_probe, second_probe] = co_await (std::move(first_probing) && std::move(second_probing));
  co_return DecodeProbePair(std::move(first_probe), std::move(second_probe));
}

}  // namespace

Task<Result<InputProbes>> probe_input_and_decoder(EngineContext context, std::string input_path,
                                                  bool decodes_video, HeldLength held_length) {
  auto probing = held_length == HeldLength::listed_beside_probe ? probe_media_content(context, input_path)
                                                                : probe_media(context, input_path);
  // When decodes_video is false this task ends at once with none, so the same pairing serves both
  // kinds of render.
  auto decode_probing = decode_probe_of(decoded_file(context, input_path, decodes_video), decoder_settings(context));
  auto both = run_alongside(std::move(probing), std::move(decode_probing));
  auto probed = co_await std::move(both);
  auto [media, decoded] = ZUVO_CO_TRY(std::move(probed));
  // Only a cancelled decode probe returns here; a failure found by the probe passes through as a
  // value.
  auto decode = ZUVO_CO_TRY(reported(std::move(decoded)));
  co_return InputProbes{std::move(media), std::move(decode)};
}

Task<Result<std::pair<InputProbes, InputProbes>>> probe_two_inputs_and_decoders(EngineContext context,
                                                                                std::string first_path,
                                                                                std::string second_path) {
  // Must come before the media task is built: the paths are read here and moved away there, so
  // swapping the two statements would resolve moved-from strings.
  auto decode_probing = decode_probes_of(decoded_file(context, first_path, true),
                                         decoded_file(context, second_path, true), decoder_settings(context));
  auto media_probing = probe_both_media(context, std::move(first_path), std::move(second_path));
  auto both = run_alongside(std::move(media_probing), std::move(decode_probing));
  auto probed = co_await std::move(both);
  auto [media, decoded] = ZUVO_CO_TRY(std::move(probed));
  auto first_decode = ZUVO_CO_TRY(reported(std::move(decoded.first)));
  auto second_decode = ZUVO_CO_TRY(reported(std::move(decoded.second)));
  co_return std::pair<InputProbes, InputProbes>(InputProbes{std::move(media.first), std::move(first_decode)},
                                                InputProbes{std::move(media.second), std::move(second_decode)});
}

// The presence of a probe counts, not its verdict: one that ran and holds a failure is handed back
// as it is and not run a second time.
Task<Result<DecodeProbe>> decode_probe_or_run(std::optional<DecodeProbe> probed, std::filesystem::path input,
                                             DecoderSettings settings) {
  if (probed) co_return std::move(*probed);
  auto probing = run_decode_probe(std::move(input), std::move(settings));
  co_return co_await std::move(probing);
}

}  // namespace zuvo
