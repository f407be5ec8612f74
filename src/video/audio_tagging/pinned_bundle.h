// The identity of the one tagging bundle the engine accepts: the int8 Zipformer small
// AudioSet model and its 527-class label list, by SHA-256.
//
// Unset: no bundle ships with Zuvo yet and none could be fetched where this was written,
// so there is no file whose digest could be pinned here. While these stay unset every
// bundle is refused with the identity message; set them to the digests of the bundle
// the product ships.
#pragma once

#include <optional>
#include <string_view>

namespace zuvo {

struct BundleDigests {
  // 64 lowercase hexadecimal digits; none matches no file.
  std::optional<std::string_view> model_sha256;
  std::optional<std::string_view> labels_sha256;
};

inline constexpr BundleDigests kPinnedBundleDigests{
    .model_sha256 = std::nullopt,
    .labels_sha256 = std::nullopt,
};

}  // namespace zuvo
