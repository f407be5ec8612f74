#include "pellan/keyboard_effect.h"

#include "base/embedded.h"
#include "base/text.h"
#include "pellan/client_config_file.h"
#include "platform/files.h"
#include "video/workspace/new_file_writer.h"

namespace zuvo::pellan {
namespace {

// One byte more than the effect is enough to tell a longer file apart.
Result<bool> holds_effect(const std::filesystem::path& path) {
  const std::string_view effect = keyboard_effect_bytes();
  auto file = platform::open_read_only(path);
  if (!file.ok()) return std::move(file).error().context("cannot read " + utf8_lossy(path.native()));
  auto bytes = platform::read_up_to(file->get(), effect.size() + 1);
  if (!bytes.ok()) return std::move(bytes).error().context("cannot read " + utf8_lossy(path.native()));
  return *bytes == effect;
}

}  // namespace

std::string_view keyboard_effect_bytes() {
  return embedded::asset_effects_typing_membrane_keyboard_fast_merovan_1_00_02_mp3();
}

Status install_keyboard_effect(const std::filesystem::path& workspace) {
  const auto folder = workspace / "assets/effects";
  ZUVO_TRY(create_folder_with_parents(folder));
  const auto path = folder / kKeyboardEffectName;
  // The writer removes a file it created when the write or the flush fails, so
  // a half-written effect never makes every later setup fail.
  auto created = write_new_file_synced(path, keyboard_effect_bytes());
  if (created.ok() || created.error().kind() != ErrorKind::already_exists) return created;
  if (!ZUVO_TRY(holds_effect(path))) {
    return Error("Existing keyboard effect differs; left untouched: " + utf8_lossy(path.native()),
                 ErrorKind::already_exists);
  }
  return ok_status();
}

}  // namespace zuvo::pellan
