/*
 * Builds one FFmpeg argument list by passing a single ChildCommand from step to step: each input
 * takes it and gives it back longer, then come the graph and maps, the encoder selection and the
 * tail. FFmpeg reads options by position, so the order of these steps is part of the result. The
 * first step that fails ends the build with its error.
 */
#include "video/child_runs/dual_input_command.h"

#include "video/acceleration/input_probes.h"
#include "video/encoding/encoder_selection.h"

namespace zuvo {

namespace {

Task<Result<DecodedRenderInput>> add_input(platform::ChildCommand command, RenderInputFile input,
                                           DecoderSettings settings) {
  // Copied first, because settings is moved into the probe call and the mode is still needed after
  // it.
  const AccelerationMode mode = settings.mode;
  const auto seek = input_seek_args(input.seek);
  // FFmpeg applies an input option to the next input, so the seek must go in ahead of its file.
  command.args.insert(command.args.end(), seek.begin(), seek.end());
  auto probing = decode_probe_or_run(std::move(input.decode_probe), input.file, std::move(settings));
  auto probed = co_await std::move(probing);
  const DecodeProbe probe = ZUVO_CO_TRY(std::move(probed));
  command.args.insert(command.args.end(), input.read_options.begin(), input.read_options.end());
  co_return add_probed_input(std::move(command), std::move(input.label), input.file, probe, mode);
}

}  // namespace

Task<Result<DualInputCommand>> build_dual_input_command(DualInputCommandPlan plan) {
  DualInputCommand out;
  platform::ChildCommand command;
  command.program = plan.ffmpeg;
  command.args = {"-hide_banner", "-nostdin", "-noautorotate"};
  auto adding_first = add_input(std::move(command), std::move(plan.first), plan.decoder);
  auto first = co_await std::move(adding_first);
  // Returning here means the second input is never probed once the first has failed.
  if (!first.ok()) co_return std::move(first).error();
  command = std::move(first->command);
  out.inputs.push_back(std::move(first->acceleration));

  // "-noautorotate" is an input option: each input needs its own.
  command.args.push_back("-noautorotate");
  auto adding_second = add_input(std::move(command), std::move(plan.second), plan.decoder);
  auto second = co_await std::move(adding_second);
  if (!second.ok()) co_return std::move(second).error();
  command = std::move(second->command);
  out.inputs.push_back(std::move(second->acceleration));

  command.args.insert(command.args.end(), plan.graph_and_maps.begin(), plan.graph_and_maps.end());
  auto selecting = select_encoder(plan.encoder, std::move(command), plan.frame.width, plan.frame.height, plan.quality);
  auto selected = co_await std::move(selecting);
  if (!selected.ok()) co_return std::move(selected).error();
  out.command = std::move(selected->command);
  out.encoder = std::move(selected->choice);
  // Appended last, since the output path that ends the tail must follow the encoder's options.
  out.command.args.insert(out.command.args.end(), plan.tail.begin(), plan.tail.end());
  co_return out;
}

}  // namespace zuvo
