// Caption renders draw into folders of their own inside the render's scratch folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zuvo {

// Creates `folder`, which must not exist yet; `what` names it when it does ("caption layer
// folder already exists: …").
Status create_caption_folder(const std::filesystem::path& folder, std::string_view what);

}  // namespace zuvo
