/*
 * Turns the text of a choice into a `ClientChoice` through one fixed table, and a choice back into
 * a label for display.
 */
#include "pellan/client_choice.h"

namespace zuvo::pellan {
namespace {

struct ClientWord {
  std::string_view text;
  ClientChoice choice;
};

// Whole texts are matched exactly, including case and the comma with its space, so both orders of
// the pair need a row. The label "Claude Desktop and Codex" is not among them and does not parse
// back.
constexpr ClientWord kClientWords[] = {
    {"--connect-claude", ClientChoice::claude_desktop},
    {"Claude Desktop", ClientChoice::claude_desktop},
    {"--connect-codex", ClientChoice::codex},
    {"Codex", ClientChoice::codex},
    {"--connect-both", ClientChoice::both},
    {"Claude Desktop, Codex", ClientChoice::both},
    {"Codex, Claude Desktop", ClientChoice::both},
};

}  // namespace

Result<ClientChoice> parse_client_choice(std::string_view text) {
  for (const auto& word : kClientWords) {
    if (word.text == text) return word.choice;
  }
  return Error("Choose Claude Desktop, Codex, or both; setup cancelled or invalid selection",
               ErrorKind::invalid_input);
}

std::string_view client_choice_label(ClientChoice choice) {
  switch (choice) {
    case ClientChoice::claude_desktop: return "Claude Desktop";
    case ClientChoice::codex: return "Codex";
    case ClientChoice::both: return "Claude Desktop and Codex";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace zuvo::pellan
