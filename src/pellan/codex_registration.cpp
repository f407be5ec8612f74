/*
 * Adds the engine's entry to Codex's configuration by parsing the document, choosing a text edit
 * and parsing the result again. `write_codex_registration` holds all the decisions and touches no
 * file: it takes the old text and returns the new one, or an error. The check and the connect step
 * both read the file and call it; the check drops the result, while the connect step writes it
 * through the backup path if it differs. The parsed tree serves for looking and for positions, and
 * the output is spliced from the original text, not printed from the tree.
 */
#include "pellan/codex_registration.h"

#include <optional>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "base/text.h"
#include "pellan/client_config_file.h"
#include "pellan/codex_toml_text.h"
#include "pellan/registration_entry.h"

namespace zuvo::pellan {
namespace {

constexpr std::string_view kServersTable = "mcp_servers";

// toml++ throws; everything above this sees an Error.
Result<toml::table> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& failure) {
    const auto& at = failure.source().begin;
    return Error(std::string(failure.description()) + " at line " + std::to_string(at.line) + " column " +
                     std::to_string(at.column),
                 ErrorKind::invalid_input);
  }
}

// The text items of an existing `args`, in order; items of other types are skipped.
std::vector<std::string> collect_string_args(const toml::array& args) {
  std::vector<std::string> out;
  for (const auto& item : args) {
    if (const auto* text = item.as_string()) out.push_back(text->get());
  }
  return out;
}

// Left alone only when it starts the same engine and is not switched off.
bool is_same_enabled_entry(const toml::table& entry, std::string_view launcher, std::string_view workspace) {
  // The typed getters give null for a missing key and for a value of another type, so a `command`
  // that is a number is a mismatch. A missing `enabled` counts as on; `enabled = false` makes an
  // otherwise equal entry differ, and the caller then refuses it.
  const auto* command = entry.get_as<std::string>("command");
  const auto* args = entry.get_as<toml::array>("args");
  const auto* enabled = entry.get_as<bool>("enabled");
  const std::vector<std::string> expected_args = {std::string(kEngineLaunchArgument), std::string(workspace)};
  return command != nullptr && command->get() == launcher && args != nullptr &&
         collect_string_args(*args) == expected_args && (enabled == nullptr || enabled->get());
}

// The edit is our own text splice, so read it back before anyone writes it.
Status check_reads_back(std::string_view edited, std::string_view launcher, std::string_view workspace) {
  constexpr std::string_view kMismatch = "internal error: the edited Codex configuration does not read back as "
                                         "the new entry; left untouched";
  auto parsed = parse_toml(edited);
  if (!parsed.ok()) return std::move(parsed).error().context(std::string(kMismatch));
  const auto* servers = parsed->get_as<toml::table>(kServersTable);
  const auto* entry = servers != nullptr ? servers->get_as<toml::table>(kServerName) : nullptr;
  const auto* command = entry != nullptr ? entry->get_as<std::string>("command") : nullptr;
  const auto* args = entry != nullptr ? entry->get_as<toml::array>("args") : nullptr;
  // The size test is needed because `collect_string_args` skips items that are not text: without
  // it, the two expected strings plus a number would compare equal.
  const bool exact = command != nullptr && command->get() == launcher && args != nullptr && args->size() == 2 &&
                     collect_string_args(*args) ==
                         std::vector<std::string>{std::string(kEngineLaunchArgument), std::string(workspace)};
  if (!exact) return Error(std::string(kMismatch));
  return ok_status();
}

// Inserts the entry into the inline table `servers` found in `text`.
Result<std::string> insert_inline(std::string_view text, const toml::table& servers, std::string_view launcher,
                                  std::string_view workspace) {
  // toml++ ends the region one column past the closing brace.
  const auto& end = servers.source().end;
  const auto brace = end.column > 1 ? byte_offset_of(text, end.line, end.column - 1) : std::nullopt;
  // The position is confirmed against the text itself, since a wrong offset would put the entry
  // into the middle of some other value.
  if (!brace || text[*brace] != '}') {
    return Error("internal error: cannot find the end of the inline mcp_servers table; left untouched");
  }
  return with_inline_entry(text, *brace, servers.empty(), launcher, workspace);
}

Result<std::string> codex_text(const std::optional<std::string>& bytes, const std::filesystem::path& config) {
  // A missing file is edited as an empty document, so the new table becomes its whole content.
  if (!bytes) return std::string();
  if (!is_valid_utf8(*bytes)) {
    return Error("Codex configuration is not valid UTF-8: " + utf8_lossy(config.native()), ErrorKind::invalid_input);
  }
  return *bytes;
}

}  // namespace

std::filesystem::path codex_folder(const std::filesystem::path& home, const EnvironmentLookup& environment) {
  // An empty CODEX_HOME would put the configuration in whatever folder setup runs from.
  const auto named = environment("CODEX_HOME");
  if (named && !named->empty()) return std::filesystem::path(*named);
  return home / ".codex";
}

std::filesystem::path codex_config_path(const std::filesystem::path& folder) { return folder / "config.toml"; }

Result<std::string> write_codex_registration(std::string_view text, const std::filesystem::path& launcher,
                                             const std::filesystem::path& workspace) {
  // `parsed` owns the nodes that the pointers below refer to, so it must stay alive and unmoved
  // until the edit is made.
  auto parsed = parse_toml(text);
  if (!parsed.ok()) return std::move(parsed).error().context("Invalid Codex TOML; left untouched");
  const toml::node* servers_node = parsed->get(kServersTable);
  // An array of tables is a table too in the text, but not one an entry can go into.
  if (servers_node != nullptr && !servers_node->is_table()) {
    return Error("mcp_servers must be a TOML table", ErrorKind::invalid_input);
  }
  ZUVO_TRY(check_registration_paths(launcher, workspace));
  const std::string_view launcher_text = launcher.native();
  const std::string_view workspace_text = workspace.native();

  const toml::table* servers = servers_node != nullptr ? servers_node->as_table() : nullptr;
  const toml::node* entry = servers != nullptr ? servers->get(kServerName) : nullptr;
  if (entry != nullptr) {
    if (!entry->is_table()) return Error("existing Zuvo entry must be a table", ErrorKind::invalid_input);
    if (!is_same_enabled_entry(*entry->as_table(), launcher_text, workspace_text)) {
      return Error("Codex zuvo-local-test already has different/disabled settings; left untouched",
                   ErrorKind::already_exists);
    }
    // Returning the same bytes is the signal for "nothing to do": `connect_codex` compares the
    // texts and skips the backup and the write.
    return std::string(text);
  }

  std::string edited;
  // TOML closes an inline table at its brace, so a later [mcp_servers.…] header could not extend
  // it and the entry has to go inside. In the other cases, a missing `mcp_servers` included, a new
  // table at the end of the text will do.
  if (servers != nullptr && servers->is_inline()) {
    edited = ZUVO_TRY(insert_inline(text, *servers, launcher_text, workspace_text));
  } else {
    edited = with_appended_table(text, launcher_text, workspace_text);
  }
  ZUVO_TRY(check_reads_back(edited, launcher_text, workspace_text));
  return edited;
}

Status check_codex_registration(const std::filesystem::path& config, const std::filesystem::path& launcher,
                                const std::filesystem::path& workspace) {
  const auto bytes = ZUVO_TRY(read_client_config(config));
  const std::string text = ZUVO_TRY(codex_text(bytes, config));
  // The edited text is dropped; the call is made for its errors, including those of the read-back.
  ZUVO_TRY(write_codex_registration(text, launcher, workspace));
  return ok_status();
}

Status connect_codex(const std::filesystem::path& config, const std::filesystem::path& launcher,
                     const std::filesystem::path& workspace) {
  // `original` is kept apart from `text` because a missing and an empty file both give "" as text,
  // while the writer has to tell them apart: an empty file is backed up, a missing one is not.
  const auto original = ZUVO_TRY(read_client_config(config));
  const std::string text = ZUVO_TRY(codex_text(original, config));
  const std::string updated = ZUVO_TRY(write_codex_registration(text, launcher, workspace));
  if (updated == text) return ok_status();
  return write_config_with_backup(config, original, updated);
}

}  // namespace zuvo::pellan
