/*
 * Reads a CaptionFontSize from JSON through read_record and checks the accepted forms, the exact
 * error messages and the limits of the whole-number field.
 */
#include "captions/caption_font_size.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

TEST(CaptionFontSizeTest, ReadsTheObjectAndThePositionalForms) {
  // Each row must give 84 pixels and a height of 1920, whether pixels is written as 84 or 84.0.
  // The last row names the unit by an object with one null member and carries an extra key, which
  // the reader ignores.
  const struct {
    const char* json;
    FontSizeUnit unit;
  } accepted[] = {
      {R"({"unit": "chatcut", "pixels": 84, "reference_height": 1920})", FontSizeUnit::chatcut},
      {R"(["em", 84, 1920])", FontSizeUnit::em},
      {R"({"unit": {"visible_capital_height": null}, "pixels": 84.0, "reference_height": 1920, "x": 1})",
       FontSizeUnit::visible_capital_height},
  };
  for (const auto& c : accepted) {
    auto size = read_record<CaptionFontSize>(Json::parse(c.json));
    ASSERT_TRUE(size.ok()) << c.json << ": " << size.error().single_line();
    EXPECT_EQ(size->unit, c.unit);
    EXPECT_EQ(size->pixels, 84.0);
    EXPECT_EQ(size->reference_height.value, 1920u);
  }
}

TEST(CaptionFontSizeTest, RefusesWhatTheReaderCannotTake) {
  const struct {
    const char* json;
    const char* message;
  } refused[] = {
      {R"({"unit": "px", "pixels": 84, "reference_height": 1920})",
       "unknown variant `px`, expected one of `chatcut`, `visible_capital_height`, `em`"},
      {R"({"unit": "em", "reference_height": 1920})", "missing field `pixels`"},
      {R"(["em", 84])", "invalid length 2, expected struct CaptionFontSize with 3 elements"},
  };
  for (const auto& c : refused) {
    auto size = read_record<CaptionFontSize>(Json::parse(c.json));
    ASSERT_FALSE(size.ok()) << c.json;
    EXPECT_EQ(size.error().single_line(), c.message) << c.json;
  }
  // The reference height is a whole number written without a fraction, and fits 32 bits.
  for (const char* json : {R"(["em", 84, 1920.0])", R"(["em", 84, -1])", R"(["em", 84, 4294967296])"}) {
    // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit value can hold. Only the
    // refusal is checked here, not the wording.
    EXPECT_FALSE(read_record<CaptionFontSize>(Json::parse(json)).ok()) << json;
  }
}

}  // namespace
}  // namespace zuvo
