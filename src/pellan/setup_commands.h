// The one dispatch table of `pellan`: the words that decide what a run does,
// whether they come as the first argument or as the main menu's answer.
#pragma once

#include <cstdint>
#include <string_view>

namespace zuvo::pellan {

enum class SetupCommand : std::uint8_t {
  // Anything not in the table, the menu's "Connect AI clients" included.
  connect_clients,
  // "false": the menu's Cancel.
  finish,
  // Only as the first argument; as a menu answer they mean client connection.
  update_worker,
  launch_engine,
  check_updates,
  check_updates_scheduled,
  enable_update_checks,
  disable_update_checks,
};

struct SetupWord {
  std::string_view word;
  SetupCommand command;
};

// Compared as exact byte strings. The client names and "--connect-*" options
// are not here: they all mean client connection, and `parse_client_choice` reads them.
inline constexpr SetupWord kSetupWords[] = {
    {"false", SetupCommand::finish},
    {"--update-worker", SetupCommand::update_worker},
    {"--mcp", SetupCommand::launch_engine},
    {"--check-updates", SetupCommand::check_updates},
    {"Check for updates", SetupCommand::check_updates},
    {"--check-updates-scheduled", SetupCommand::check_updates_scheduled},
    {"--enable-update-checks", SetupCommand::enable_update_checks},
    {"Enable daily update checks", SetupCommand::enable_update_checks},
    {"--disable-update-checks", SetupCommand::disable_update_checks},
    {"Disable daily update checks", SetupCommand::disable_update_checks},
};

constexpr SetupCommand find_setup_command(std::string_view word) {
  for (const auto& entry : kSetupWords) {
    if (entry.word == word) return entry.command;
  }
  return SetupCommand::connect_clients;
}

}  // namespace zuvo::pellan
