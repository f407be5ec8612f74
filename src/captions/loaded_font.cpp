#include "captions/loaded_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <cmath>
#include <mutex>

namespace zuvo {
namespace detail {

// Members of ParsedFace, which the header names, so they share its linkage.
struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

namespace {

// FreeType positions are 26.6 fixed point.
constexpr double kSubpixelsPerPixel = 64.0;

std::string freetype_message(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text != nullptr ? std::string(text) : "FreeType error " + std::to_string(error);
}

}  // namespace

// FreeType's library and face objects are not safe to use from two threads at once:
// every glyph load rewrites the face's glyph slot. Each face therefore carries its own
// library and one mutex, held only for the few calls of one measurement or one glyph.
class ParsedFace {
 public:
  static Result<std::shared_ptr<const ParsedFace>> parse_owned(std::string bytes) {
    auto face = std::shared_ptr<ParsedFace>(new ParsedFace(std::move(bytes)));
    ZUVO_TRY(face->open(face->owned_bytes_));
    return std::shared_ptr<const ParsedFace>(std::move(face));
  }

  static Result<std::shared_ptr<const ParsedFace>> parse_static(std::string_view bytes) {
    auto face = std::shared_ptr<ParsedFace>(new ParsedFace({}));
    ZUVO_TRY(face->open(bytes));
    return std::shared_ptr<const ParsedFace>(std::move(face));
  }

  const FontMetrics& metrics() const { return metrics_; }

  GlyphId glyph_for(char32_t character) const {
    std::lock_guard lock(mutex_);
    return FT_Get_Char_Index(face_.get(), character);
  }

  GlyphMetrics glyph_metrics(GlyphId glyph) const {
    std::lock_guard lock(mutex_);
    GlyphMetrics out;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face_.get(), glyph, FT_LOAD_NO_SCALE, &advance) == 0) out.advance = static_cast<float>(advance);
    if (const FT_Outline* outline = load_outline(glyph)) out.outline_box = outline_box(*outline);
    return out;
  }

  float kerning(GlyphId left, GlyphId right) const {
    std::lock_guard lock(mutex_);
    // FreeType's kerning is the legacy `kern` table only, never GPOS: widths stay as measured.
    if (!FT_HAS_KERNING(face_.get())) return 0;
    FT_Vector delta{};
    if (FT_Get_Kerning(face_.get(), left, right, FT_KERNING_UNSCALED, &delta) != 0) return 0;
    return static_cast<float>(delta.x);
  }

  std::optional<GlyphCoverage> rasterize(GlyphId glyph, float pixels_per_unit, float origin_x,
                                         float baseline_y) const {
    std::lock_guard lock(mutex_);
    const FT_Outline* source = load_outline(glyph);
    if (source == nullptr) return std::nullopt;
    GlyphCoverage out;
    out.bounds = glyph_pixel_bounds(outline_box(*source), pixels_per_unit, origin_x, baseline_y);
    if (out.width() <= 0 || out.height() <= 0) return std::nullopt;
    out.coverage.assign(static_cast<std::size_t>(out.width() * out.height()), 0);

    // Our own scaling: the unscaled outline is placed in bitmap coordinates, whose origin
    // FreeType puts at the bitmap's bottom-left corner.
    std::vector<FT_Vector> points(static_cast<std::size_t>(source->n_points));
    const double k = pixels_per_unit;
    const double shift_x = static_cast<double>(origin_x) - static_cast<double>(out.bounds.left);
    const double shift_y = static_cast<double>(out.bounds.bottom) - static_cast<double>(baseline_y);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double x = shift_x + static_cast<double>(source->points[i].x) * k;
      const double y = shift_y + static_cast<double>(source->points[i].y) * k;
      points[i].x = static_cast<FT_Pos>(std::lround(x * kSubpixelsPerPixel));
      points[i].y = static_cast<FT_Pos>(std::lround(y * kSubpixelsPerPixel));
    }
    FT_Outline placed = *source;
    placed.points = points.data();

    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned int>(out.height());
    bitmap.width = static_cast<unsigned int>(out.width());
    bitmap.pitch = static_cast<int>(out.width());
    bitmap.buffer = out.coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(library_.get(), &placed, &bitmap) != 0) return std::nullopt;
    return out;
  }

 private:
  explicit ParsedFace(std::string owned) : owned_bytes_(std::move(owned)) {}

  // `bytes` must outlive this face.
  Status open(std::string_view bytes) {
    FT_Library library = nullptr;
    if (const FT_Error error = FT_Init_FreeType(&library); error != 0) {
      return Error("could not start FreeType: " + freetype_message(error));
    }
    library_.reset(library);
    FT_Face face = nullptr;
    if (const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                                  static_cast<FT_Long>(bytes.size()), 0, &face);
        error != 0) {
      return Error(freetype_message(error));
    }
    face_.reset(face);
    if (!FT_IS_SCALABLE(face)) return Error("the face has no outlines");
    metrics_ = read_metrics();
    return ok_status();
  }

  // Unscaled and unhinted; none when the glyph has no outline. Call with the mutex held.
  const FT_Outline* load_outline(GlyphId glyph) const {
    if (FT_Load_Glyph(face_.get(), glyph, FT_LOAD_NO_SCALE) != 0) return nullptr;
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0) return nullptr;
    return &slot->outline;
  }

  static GlyphBox outline_box(const FT_Outline& outline) {
    FT_BBox box{};
    FT_Outline_Get_CBox(&outline, &box);
    return {static_cast<float>(box.xMin), static_cast<float>(box.yMin), static_cast<float>(box.xMax),
            static_cast<float>(box.yMax)};
  }

  FontMetrics read_metrics() const {
    FontMetrics out;
    const FT_Face face = face_.get();
    // FreeType reports the horizontal header's values, or the OS/2 typographic ones when
    // the face sets USE_TYPO_METRICS.
    out.ascent = static_cast<float>(face->ascender);
    out.descent = static_cast<float>(face->descender);
    if (face->units_per_EM != 0) out.units_per_em = static_cast<float>(face->units_per_EM);
    if (const FT_Outline* h = load_outline(FT_Get_Char_Index(face, U'H'))) {
      const GlyphBox box = outline_box(*h);
      out.capital_h_height = std::fabs(box.y_max - box.y_min);
    }
    return out;
  }

  // Declaration order is teardown order in reverse: the face goes before its library,
  // and both before the bytes they read.
  std::string owned_bytes_;
  LibraryPtr library_;
  FacePtr face_;
  mutable std::mutex mutex_;
  FontMetrics metrics_;
};

}  // namespace detail

PixelBounds glyph_pixel_bounds(const GlyphBox& box, float pixels_per_unit, float origin_x, float baseline_y) {
  PixelBounds out;
  out.left = static_cast<std::int64_t>(std::floor(origin_x + box.x_min * pixels_per_unit));
  out.right = static_cast<std::int64_t>(std::ceil(origin_x + box.x_max * pixels_per_unit));
  out.top = static_cast<std::int64_t>(std::floor(baseline_y - box.y_max * pixels_per_unit));
  out.bottom = static_cast<std::int64_t>(std::ceil(baseline_y - box.y_min * pixels_per_unit));
  return out;
}

Result<LoadedFont> LoadedFont::parse_owned(std::string bytes) {
  auto face = ZUVO_TRY(detail::ParsedFace::parse_owned(std::move(bytes)));
  return LoadedFont(std::move(face));
}

Result<LoadedFont> LoadedFont::parse_static(std::string_view bytes) {
  auto face = ZUVO_TRY(detail::ParsedFace::parse_static(bytes));
  return LoadedFont(std::move(face));
}

const FontMetrics& LoadedFont::metrics() const { return face_->metrics(); }
GlyphId LoadedFont::glyph_for(char32_t character) const { return face_->glyph_for(character); }
GlyphMetrics LoadedFont::glyph_metrics(GlyphId glyph) const { return face_->glyph_metrics(glyph); }
float LoadedFont::kerning(GlyphId left, GlyphId right) const { return face_->kerning(left, right); }
std::optional<GlyphCoverage> LoadedFont::rasterize(GlyphId glyph, float pixels_per_unit, float origin_x,
                                                   float baseline_y) const {
  return face_->rasterize(glyph, pixels_per_unit, origin_x, baseline_y);
}

}  // namespace zuvo
