/*
 * Checks which words parse_float_word accepts as a double and the exact message for those it
 * refuses; spaces, suffixes and hexadecimal are all refused.
 */
#include "base/float_word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zuvo {
namespace {

TEST(FloatWordTest, FollowsTheFloatLiteralGrammar) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* word;
    double value;
  } accepted[] = {{"1.5", 1.5}, {"-0.00133333", -0.00133333}, {"+3", 3}, {"1.", 1}, {".5", 0.5},
                  {"2E3", 2000}, {"1e-3", 0.001}, {"inf", inf}, {"-Infinity", -inf}, {"1e400", inf}};
  // 1e400 is beyond the range of a double and reads as infinity, not as an error.
  for (const auto& c : accepted) {
    const auto value = parse_float_word(c.word);
    ASSERT_TRUE(value.ok()) << c.word;
    EXPECT_EQ(*value, c.value) << c.word;
  }
  // NaN is unequal to itself, so it cannot go in the table above.
  EXPECT_TRUE(std::isnan(parse_float_word("NaN").value()));
  for (const char* refused : {".", "-", "1e", "1e+", "0x10", "1,5", "1.5s", " 1", "nan(1)", "--1", "e5"}) {
    const auto value = parse_float_word(refused);
    ASSERT_FALSE(value.ok()) << refused;
    EXPECT_EQ(value.error().message(), "invalid float literal") << refused;
  }
  EXPECT_EQ(parse_float_word("").error().message(), "cannot parse float from empty string");
}

}  // namespace
}  // namespace zuvo
