#include "video/acceleration/input_probes.h"

#include "base/when_both.h"
#include "video/engine_context.h"
#include "video/media_probe.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

Task<std::optional<Result<DecodeProbe>>> decode_probe_of(std::optional<std::filesystem::path> input,
                                                         DecoderSettings settings) {
  if (!input) co_return std::nullopt;
  auto probing = run_decode_probe(std::move(*input), std::move(settings));
  co_return co_await std::move(probing);
}

}  // namespace

Task<Result<InputProbes>> probe_input_and_decoder(const EngineContext& context, std::string input_path,
                                                  bool decodes_video) {
  std::optional<std::filesystem::path> decoded_file;
  if (decodes_video) {
    if (auto file = resolve_video_input(context.workspace_root, input_path); file.ok()) {
      decoded_file = std::move(file).value();
    }
  }
  auto probing = probe_media(context, input_path);
  auto decode_probing = decode_probe_of(std::move(decoded_file), decoder_settings(context));
  auto both = when_both(std::move(probing), std::move(decode_probing));
  auto [probed, decoded] = co_await std::move(both);
  InputProbes out;
  out.media = ZUVO_CO_TRY(std::move(probed));
  if (decoded) out.decode = ZUVO_CO_TRY(std::move(*decoded));
  co_return out;
}

Task<Result<std::pair<InputProbes, InputProbes>>> probe_two_inputs_and_decoders(const EngineContext& context,
                                                                                std::string first_path,
                                                                                std::string second_path) {
  auto first_probing = probe_input_and_decoder(context, std::move(first_path), true);
  auto second_probing = probe_input_and_decoder(context, std::move(second_path), true);
  auto both = when_both(std::move(first_probing), std::move(second_probing));
  auto [first, second] = co_await std::move(both);
  auto first_probes = ZUVO_CO_TRY(std::move(first));
  auto second_probes = ZUVO_CO_TRY(std::move(second));
  co_return std::pair<InputProbes, InputProbes>(std::move(first_probes), std::move(second_probes));
}

Task<Result<DecodeProbe>> decode_probe_or_run(std::optional<DecodeProbe> probed, std::filesystem::path input,
                                             DecoderSettings settings) {
  if (probed) co_return std::move(*probed);
  auto probing = run_decode_probe(std::move(input), std::move(settings));
  co_return co_await std::move(probing);
}

}  // namespace zuvo
