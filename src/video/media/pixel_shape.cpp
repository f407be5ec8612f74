/*
 * Reads FFprobe's pixel ratio text and works out how wide a picture is in pixels of another shape.
 * A PictureShape joins the display size with the pixel ratio, which is turned along with the
 * picture. Every width conversion goes through width_in_pixels_of, so the square size and the
 * scale filter agree, and the height is never changed.
 */
#include "video/media/pixel_shape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "video/media/media_info.h"

namespace zuvo {
namespace {

// The whole text must be decimal digits that fit in 32 bits: a sign, a space, a trailing character
// or an overflow gives none.
std::optional<std::uint32_t> count_of(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The display size, or "FFprobe omitted <role> width" / "... height" when the probe left one out.
Result<FrameSize> display_frame_size(const MediaInfo& info, std::string_view role) {
  if (!info.display_width) return Error("FFprobe omitted " + std::string(role) + " width");
  if (!info.display_height) return Error("FFprobe omitted " + std::string(role) + " height");
  return FrameSize{info.display_width->value, info.display_height->value};
}

}  // namespace

Result<PixelRatio> parse_pixel_ratio(std::optional<std::string_view> text) {
  if (!text || *text == "N/A") return PixelRatio{};
  const auto colon = text->find(':');
  const auto num = colon == std::string_view::npos ? std::nullopt : count_of(text->substr(0, colon));
  const auto den = colon == std::string_view::npos ? std::nullopt : count_of(text->substr(colon + 1));
  // Text without a colon fails here, and so does "64:45:1", whose second part "45:1" is not a
  // count.
  if (!num || !den) {
    return Error("ffprobe returned invalid sample_aspect_ratio: " + std::string(*text), ErrorKind::invalid_input);
  }
  // Must come before the division: the gcd of 0 and 0 is 0.
  if (*num == 0 || *den == 0) return PixelRatio{};
  // "128:90" has the gcd 2 and becomes 64:45. Equality compares the two numbers as they stand, so
  // an unreduced ratio would not match its reduced twin.
  const std::uint32_t common = std::gcd(*num, *den);
  return PixelRatio{*num / common, *den / common};
}

std::string pixel_ratio_text(PixelRatio ratio) {
  if (ratio.square()) return "1";
  return std::to_string(ratio.num) + "/" + std::to_string(ratio.den);
}

std::string pixel_ratio_label(PixelRatio ratio) {
  return std::to_string(ratio.num) + ":" + std::to_string(ratio.den);
}

PixelRatio upright_pixel_ratio(const MediaInfo& info) {
  // At 90 degrees 64:45 becomes 45:64; at 180 it stays 64:45.
  return is_quarter_turn(info.display_rotation_degrees.value) ? info.pixel_ratio.turned() : info.pixel_ratio;
}

Result<PictureShape> display_picture_shape(const MediaInfo& info, std::string_view role) {
  return PictureShape{ZUVO_TRY(display_frame_size(info, role)), upright_pixel_ratio(info)};
}

std::uint64_t width_in_pixels_of(const PictureShape& shape, PixelRatio pixels) {
  // Equal shapes give back the stored width untouched, with no rounding and no minimum.
  if (shape.pixels == pixels) return shape.size.width;
  // 720 wide at 64:45 brought into 4:3 pixels is 720 * 64 * 3 / (45 * 4) = 768.
  const long double width = static_cast<long double>(shape.size.width) * shape.pixels.num * pixels.den /
                            (static_cast<long double>(shape.pixels.den) * pixels.num);
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(width)));
}

double shown_aspect_ratio(const PictureShape& shape) {
  return static_cast<double>(shape.size.width) * shape.pixels.num /
         (static_cast<double>(shape.size.height) * shape.pixels.den);
}

FrameSize square_pixel_size(const PictureShape& shape) {
  return {width_in_pixels_of(shape, PixelRatio{}), shape.size.height};
}

std::string pixel_shape_filter(const PictureShape& picture, PixelRatio pixels) {
  // The filter text starts with a comma so that it can follow an earlier filter; an empty text
  // leaves such a chain as it was.
  if (picture.pixels == pixels) return "";
  return ",scale=" + frame_size_text({width_in_pixels_of(picture, pixels), picture.size.height});
}

}  // namespace zuvo
