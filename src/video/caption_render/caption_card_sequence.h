// How the cards after the first reach FFmpeg: as one image sequence, one input with one
// demuxer and one decoder for them all. An input per card cost FFmpeg about 0.6 MB each
// (its decoder's picture, scaler and buffers), 300 MB for 500 cards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "captions/caption_plan.h"

namespace zuvo {

// The first card in the sequence is card 1; each is linked under its card number.
inline constexpr std::size_t kFirstSequencedCard = 1;

// Creates `folder` and links card i (from 1) there as "<i>.png". Nothing for fewer than two cards.
Status link_card_sequence(const std::vector<CaptionCard>& cards, const std::filesystem::path& folder);

// FFmpeg's image2 pattern for that folder: "%" doubled in the folder's path, then "/%d.png".
std::string card_sequence_pattern(const std::filesystem::path& folder);

}  // namespace zuvo
