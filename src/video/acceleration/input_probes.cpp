#include "video/acceleration/input_probes.h"

#include "base/run_alongside.h"
#include "video/engine_context.h"
#include "video/media_probe.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

// The file the decode probe reads; none when the path does not resolve (probe_media then
// reports why) or the render decodes no video.
std::optional<std::filesystem::path> decoded_file(const EngineContext& context, const std::string& input_path,
                                                  bool decodes_video) {
  if (!decodes_video) return std::nullopt;
  auto file = resolve_video_input(context.workspace_root, input_path);
  if (!file.ok()) return std::nullopt;
  return std::move(file).value();
}

Task<std::optional<Result<DecodeProbe>>> decode_probe_of(std::optional<std::filesystem::path> input,
                                                         DecoderSettings settings) {
  if (!input) co_return std::nullopt;
  auto probing = run_decode_probe(std::move(*input), std::move(settings));
  co_return co_await std::move(probing);
}

// The probe's own failure is only a cancellation, which the caller's error already covers.
Result<std::optional<DecodeProbe>> reported(std::optional<Result<DecodeProbe>> decoded) {
  if (!decoded) return std::optional<DecodeProbe>();
  if (!decoded->ok()) return std::move(*decoded).error();
  return std::optional<DecodeProbe>(std::move(*decoded).value());
}

}  // namespace

Task<Result<InputProbes>> probe_input_and_decoder(EngineContext context, std::string input_path,
                                                  bool decodes_video) {
  auto probing = probe_media(context, input_path);
  auto decode_probing = decode_probe_of(decoded_file(context, input_path, decodes_video), decoder_settings(context));
  auto both = run_alongside(std::move(probing), std::move(decode_probing));
  auto probed = co_await std::move(both);
  auto [media, decoded] = ZUVO_CO_TRY(std::move(probed));
  auto decode = ZUVO_CO_TRY(reported(std::move(decoded)));
  co_return InputProbes{std::move(media), std::move(decode)};
}

Task<Result<std::pair<InputProbes, InputProbes>>> probe_two_inputs_and_decoders(EngineContext context,
                                                                                std::string first_path,
                                                                                std::string second_path) {
  auto first_probing = probe_input_and_decoder(context, std::move(first_path), true);
  auto first_probed = co_await std::move(first_probing);
  auto first = ZUVO_CO_TRY(std::move(first_probed));
  auto second_probing = probe_input_and_decoder(context, std::move(second_path), true);
  auto second_probed = co_await std::move(second_probing);
  auto second = ZUVO_CO_TRY(std::move(second_probed));
  co_return std::pair<InputProbes, InputProbes>(std::move(first), std::move(second));
}

Task<Result<DecodeProbe>> decode_probe_or_run(std::optional<DecodeProbe> probed, std::filesystem::path input,
                                             DecoderSettings settings) {
  if (probed) co_return std::move(*probed);
  auto probing = run_decode_probe(std::move(input), std::move(settings));
  co_return co_await std::move(probing);
}

}  // namespace zuvo
