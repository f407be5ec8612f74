// Reads a few TrueType tables straight from a font file's bytes, so tests can check the
// engine's FreeType-based measurements against the numbers the file itself states.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/temp_workspace.h"

namespace zuvo::testing {

// Holds its own copy of the font's bytes and a map from table tag to table start. Positions count
// from the start of the file, so table() plus a field offset can go straight to u16, s16 or
// set_u16. Copies are independent, which lets a test patch one and keep the original for
// comparison.
class SfntTables {
 public:
  // The table count is at byte 4 and the directory starts at byte 12 with 16 bytes per entry: the
  // tag first, the table's offset 8 bytes in. Entry 2, for instance, begins at byte 44. Reading
  // past the end of a short file throws.
  explicit SfntTables(std::string bytes) : bytes_(std::move(bytes)) {
    const std::uint16_t count = u16(4);
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
      tables_[bytes_.substr(entry, 4)] = u32(entry + 8);
    }
  }
  static SfntTables from_file(const std::filesystem::path& path) { return SfntTables(read_file(path)); }

  const std::string& bytes() const { return bytes_; }
  bool has(const std::string& tag) const { return tables_.count(tag) != 0; }
  // Throws for a missing table rather than returning 0, which would read as a valid offset. Check
  // has() first for tables a font may lack.
  std::size_t table(const std::string& tag) const {
    const auto found = tables_.find(tag);
    if (found == tables_.end()) throw std::runtime_error("no table " + tag);
    return found->second;
  }

  std::uint16_t u16(std::size_t at) const {
    // Font files store the high byte first: 04 B0 reads as 1200.
    return static_cast<std::uint16_t>(byte(at) << 8 | byte(at + 1));
  }
  std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
  // The cast comes before the shift because a plain uint16_t would be promoted to a signed int.
  std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2); }
  // Both bytes must already lie in the file, since operator[] does not check as byte() does.
  void set_u16(std::size_t at, std::uint16_t value) {
    bytes_[at] = static_cast<char>(value >> 8);
    bytes_[at + 1] = static_cast<char>(value & 0xFF);
  }

  // Offsets of the fields the tests read or patch.
  std::size_t hhea_ascender() const { return table("hhea") + 4; }
  std::size_t hhea_descender() const { return table("hhea") + 6; }
  std::size_t os2_fs_selection() const { return table("OS/2") + 62; }
  std::size_t os2_typo_ascender() const { return table("OS/2") + 68; }
  std::size_t os2_typo_descender() const { return table("OS/2") + 70; }

  std::uint16_t advance(std::uint32_t glyph) const {
    const std::uint16_t long_metrics = u16(table("hhea") + 34);
    // Glyphs beyond the last full row share its advance. With 3 rows, glyph 7 uses row 2, at byte
    // 8 of the table.
    const std::uint32_t row = glyph < long_metrics ? glyph : long_metrics - 1u;
    return u16(table("hmtx") + 4 * static_cast<std::size_t>(row));
  }

  // The pair's value in the first format-0 horizontal subtable of `kern` that lists it.
  std::optional<std::int16_t> kern_pair(std::uint32_t left, std::uint32_t right) const {
    if (!has("kern")) return std::nullopt;
    std::size_t subtable = table("kern") + 4;
    const std::uint16_t subtables = u16(table("kern") + 2);
    for (std::uint16_t i = 0; i < subtables; ++i) {
      const std::uint16_t length = u16(subtable + 2);
      const std::uint16_t coverage = u16(subtable + 4);
      // The lowest coverage bit means horizontal and the high byte is the format, so 0x0001
      // qualifies and 0x0101 does not.
      const bool horizontal_format0 = (coverage & 1) != 0 && (coverage >> 8) == 0;
      if (horizontal_format0) {
        const std::uint16_t pairs = u16(subtable + 6);
        for (std::uint16_t p = 0; p < pairs; ++p) {
          // Pairs follow 14 bytes of headers and take 6 bytes each: left glyph, right glyph,
          // value.
          const std::size_t pair = subtable + 14 + 6 * static_cast<std::size_t>(p);
          if (u16(pair) == left && u16(pair + 2) == right) return s16(pair + 4);
        }
      }
      subtable += length;
    }
    return std::nullopt;
  }

  struct Box {
    std::int16_t x_min, y_min, x_max, y_max;
  };
  // The bounding box the glyph's `glyf` header states.
  Box glyph_box(std::uint32_t glyph) const {
    const bool long_offsets = s16(table("head") + 50) != 0;
    const std::size_t loca = table("loca");
    // The short form stores half the byte offset, so an entry of 150 means byte 300.
    const std::size_t offset = long_offsets ? u32(loca + 4 * static_cast<std::size_t>(glyph))
                                            : 2 * static_cast<std::size_t>(u16(loca + 2 * static_cast<std::size_t>(glyph)));
    // The contour count fills the first two bytes, so the box starts at 2. A glyph with no
    // outline, such as a space, has no header to read here.
    const std::size_t at = table("glyf") + offset;
    return {s16(at + 2), s16(at + 4), s16(at + 6), s16(at + 8)};
  }

 private:
  // Going through unsigned char keeps bytes of 0x80 and above from turning negative and spoiling
  // the shifts in u16.
  unsigned byte(std::size_t at) const { return static_cast<unsigned char>(bytes_.at(at)); }

  std::string bytes_;
  std::map<std::string, std::size_t> tables_;
};

}  // namespace zuvo::testing
