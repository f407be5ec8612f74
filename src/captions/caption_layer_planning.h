// The overlay plan of a layered caption render: the bottom gradient, every layer's cards
// and the frames of typed titles, in compositing order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "base/result.h"
#include "captions/avoid_region.h"
#include "captions/bottom_gradient.h"
#include "captions/caption_layer.h"
#include "captions/caption_plan.h"

namespace zuvo {

inline constexpr std::size_t kMaxCaptionLayers = 16;
inline constexpr std::size_t kMaxOverlayStates = 600;

// Writes "bottom-gradient.png" and "layer-{i}" folders into `caption_workspace`. Layers whose
// layout failed are gathered and joined with " | ", as a caption layout error when every one
// of them failed with one.
Result<CaptionPlan> plan_caption_layers(std::span<const CaptionLayer> layers,
                                        const std::optional<BottomGradient>& bottom_gradient,
                                        std::span<const AvoidRegion> avoid_regions, std::uint64_t display_width,
                                        std::uint64_t display_height, double media_duration_seconds,
                                        const std::filesystem::path& caption_workspace);

}  // namespace zuvo
