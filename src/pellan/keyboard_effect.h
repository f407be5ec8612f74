// The keyboard-typing sound effect that setup puts into the default workspace,
// so a first edit can use it without looking for one.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zuvo::pellan {

inline constexpr std::string_view kKeyboardEffectName = "typing-membrane-keyboard-fast-merovan-1-00-02.mp3";

// The built-in effect's bytes.
std::string_view keyboard_effect_bytes();

// WORKSPACE/assets/effects/<effect>: created whole or not at all; an identical
// file is left alone and a different one is refused and kept.
Status install_keyboard_effect(const std::filesystem::path& workspace);

}  // namespace zuvo::pellan
