/*
 * Builds one FFmpeg command that reads two inputs and encodes one result. The parts are added in a
 * fixed order: general options, first input, second input, graph and maps, encoder arguments,
 * tail. The command is moved into each helper and taken back from its result, so a failing step
 * ends the build and no partial command is returned.
 */
#include "video/dual_input_command.h"

#include "video/encoding/encoder_selection.h"

namespace zuvo {

Task<Result<DualInputCommand>> build_dual_input_command(DualInputCommandPlan plan) {
  DualInputCommand out;
  platform::ChildCommand command;
  command.program = plan.ffmpeg;
  command.args = {"-hide_banner", "-nostdin", "-noautorotate"};
  auto adding_first = add_decoded_input(std::move(command), plan.first.label, plan.first.file, plan.decoder);
  auto first = co_await std::move(adding_first);
  if (!first.ok()) co_return std::move(first).error();
  command = std::move(first->command);
  // Reports are stored in command order, the first input's at index 0 and the second's at 1.
  out.inputs.push_back(std::move(first->acceleration));

  // "-noautorotate" is an input option: each input needs its own.
  command.args.push_back("-noautorotate");
  auto adding_second = add_decoded_input(std::move(command), plan.second.label, plan.second.file, plan.decoder);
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
  // FFmpeg applies output options to the output file named after them, so the encoder arguments
  // must stand before the tail.
  out.command.args.insert(out.command.args.end(), plan.tail.begin(), plan.tail.end());
  co_return out;
}

}  // namespace zuvo
