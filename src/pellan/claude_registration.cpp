/*
 * Adds this server's entry to the JSON configuration, or proves that it could be added. Both the
 * dry run and the real registration read the file, parse it strictly and pass the document to the
 * same builder, so they refuse the same things. The builder works on a document in memory and
 * touches no file; only `connect_claude` writes, and only after every check has passed.
 */
#include "pellan/claude_registration.h"

#include <optional>
#include <string>
#include <utility>

#include "pellan/client_config_file.h"
#include "pellan/registration_entry.h"

namespace zuvo::pellan {
namespace {

constexpr std::string_view kServersMember = "mcpServers";

// A missing file is the empty object. A repeated key is refused like malformed
// text: a rewrite would otherwise drop one of its values without a word.
Result<Json> claude_document(const std::optional<std::string>& bytes) {
  if (!bytes) return Json::object();
  return parse_json_strict(*bytes);
}

}  // namespace

std::filesystem::path claude_config_path(const std::filesystem::path& home) {
  return home / "Library/Application Support/Claude/claude_desktop_config.json";
}

Result<Json> build_claude_registration(Json current, const std::filesystem::path& launcher,
                                       const std::filesystem::path& workspace) {
  if (!current.is_object()) return Error("Claude config must be a JSON object", ErrorKind::invalid_input);
  const std::string member(kServersMember);
  // A document without the member gets an empty one, so `{}` ends up as `mcpServers` holding just
  // this entry.
  if (!current.contains(member)) current[member] = Json::object();
  Json& servers = current[member];
  if (!servers.is_object()) return Error("mcpServers must be an object", ErrorKind::invalid_input);
  ZUVO_TRY(check_registration_paths(launcher, workspace));

  Json entry = {{"command", launcher.native()},
                {"args", Json::array({std::string(kEngineLaunchArgument), workspace.native()})}};
  const std::string name(kServerName);
  if (const auto existing = servers.find(name); existing != servers.end()) {
    // The whole entry is compared, so another workspace path or an extra member such as "env"
    // counts as different and is never overwritten.
    if (*existing != entry) {
      return Error("zuvo-local-test already exists with different settings; no changes made",
                   ErrorKind::already_exists);
    }
    return current;
  }
  servers[name] = std::move(entry);
  return current;
}

Status check_claude_registration(const std::filesystem::path& config, const std::filesystem::path& launcher,
                                 const std::filesystem::path& workspace) {
  const auto bytes = ZUVO_TRY(read_client_config(config));
  Json current = ZUVO_TRY(claude_document(bytes));
  // The built document is dropped; only its success matters here.
  ZUVO_TRY(build_claude_registration(std::move(current), launcher, workspace));
  return ok_status();
}

Status connect_claude(const std::filesystem::path& config, const std::filesystem::path& launcher,
                      const std::filesystem::path& workspace) {
  const auto original = ZUVO_TRY(read_client_config(config));
  auto parsed = claude_document(original);
  if (!parsed.ok()) return std::move(parsed).error().context("Invalid Claude configuration; left untouched");
  // Kept intact and passed on as a copy, since the comparison below needs the document as it was
  // read. With no file, `{}` differs from the result, so a new configuration is written.
  const Json current = std::move(parsed).value();
  const Json updated = ZUVO_TRY(build_claude_registration(current, launcher, workspace));
  // Compared as values, so a file laid out differently but holding the entry is left alone.
  if (updated == current) return ok_status();
  // `original` holds the bytes as read, or nothing when there was no file.
  return write_config_with_backup(config, original, to_pretty_json(updated));
}

}  // namespace zuvo::pellan
