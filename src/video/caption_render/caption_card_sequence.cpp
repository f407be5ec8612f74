/*
 * Gives the cards after the first consecutive numbered names in one folder, and the pattern by
 * which FFmpeg reads them as a sequence. Both functions must be given the same folder.
 */
#include "video/caption_render/caption_card_sequence.h"

#include <system_error>

#include "base/error.h"
#include "base/text.h"
#include "captions/caption_folder.h"

namespace zuvo {

Status link_card_sequence(const std::vector<CaptionCard>& cards, const std::filesystem::path& folder) {
  // With one card or none the folder is not even created.
  if (cards.size() <= kFirstSequencedCard) return ok_status();
  ZUVO_TRY(create_caption_folder(folder, "caption card folder"));
  std::error_code error;
  for (std::size_t i = kFirstSequencedCard; i < cards.size(); ++i) {
    const auto link = folder / (std::to_string(i) + ".png");
    // A link name already taken is an error, and links made before a failure stay. A relative
    // image path would be resolved from the link's folder.
    std::filesystem::create_symlink(cards[i].image_path, link, error);
    if (error) return Error::from_error_code(error).context("could not link caption card " + display_path(link));
  }
  return ok_status();
}

// "/work/50%/cards" becomes "/work/50%%/cards/%d.png".
std::string card_sequence_pattern(const std::filesystem::path& folder) {
  std::string pattern;
  for (const char c : folder.string()) {
    pattern += c;
    // image2 reads "%%" as one "%"; any other "%" would start a number.
    if (c == '%') pattern += '%';
  }
  return pattern + "/%d.png";
}

}  // namespace zuvo
