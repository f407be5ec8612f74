// Which clients setup registers, from a dialog answer or the single argument.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace zuvo::pellan {

enum class ClientChoice : std::uint8_t { claude_desktop, codex, both };

// Exact and case-sensitive; anything else, the dialog's "false" (Cancel)
// included, is refused with "Choose Claude Desktop, Codex, or both; ...".
Result<ClientChoice> parse_client_choice(std::string_view text);

// "Claude Desktop", "Codex" or "Claude Desktop and Codex".
std::string_view client_choice_label(ClientChoice choice);

}  // namespace zuvo::pellan
