/*
 * Turns doubles into text and text back into numbers, and fills placeholders in a format string.
 * The Try parsers report bad input through their return value, while the Str forms throw
 * EVKConvertError. The decimal separator is an argument of the float parsers, so "3,25" is good
 * with ',' and bad with '.'.
 */
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"
#include "value/vkNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vk {
namespace {

TEST(FormatFloatGeneral, JsonFormWithThreeExponentDigits) {
  struct Case {
    double v;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {1e20, "1E020"},
      {0.00001, "1E-005"},
      {0.0001, "0.0001"},
      {1.5e-7, "1.5E-007"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E015"},
      {100, "100"},
      {0.1 + 0.2, "0.3"},
      {2.0 / 3.0, "0.666666666666667"},
      {-1234.5678, "-1234.5678"},
  };
  // Rounding to 15 significant digits hides binary noise: 0.1 + 0.2 is stored as
  // 0.30000000000000004 and prints as 0.3. The value 1e15 needs 16 digits and so takes the
  // exponent form, while 123456789012345 just fits.
  for (const auto& c : cases) EXPECT_EQ(FloatToJSONText(c.v), c.expected) << c.v;
}

TEST(FormatFloatGeneral, PlainFormAndSpecialValues) {
  EXPECT_EQ(FormatFloatGeneral(1e20, 15, 0, '.'), "1E20");
  EXPECT_EQ(FormatFloatGeneral(1.5e-7, 15, 0, ','), "1,5E-7");
  EXPECT_EQ(FormatFloatGeneral(2.5, 15, 0, ','), "2,5");
  EXPECT_EQ(FloatToJSONText(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FloatToJSONText(-std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(FloatToJSONText(std::nan("")), "NAN");
}

TEST(IntegerParsing, AcceptsSignAndDigitsOnly) {
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64("-42", v));
  EXPECT_EQ(v, -42);
  EXPECT_TRUE(TryStrToInt64("+7", v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
  // The last entry is one above the int64_t maximum, so overflow is a failure and does not wrap.
  for (const char* bad : {"", "+", "-", "+-1", "12a", " 1", "1 ", "0x10", "9223372036854775808"})
    EXPECT_FALSE(TryStrToInt64(bad, v)) << bad;
  int32_t w = 0;
  EXPECT_TRUE(TryStrToInt32("2147483647", w));
  EXPECT_FALSE(TryStrToInt32("2147483648", w));
}

TEST(IntegerParsing, ErrorTextNamesTheInput) {
  EXPECT_THROW_MSG(StrToInt64("12a"), EVKConvertError, "'12a' is not a valid integer value");
}

TEST(FloatParsing, ShapesAndSeparator) {
  double v = 0;
  EXPECT_TRUE(TryStrToFloat("1.5E-007", '.', v));
  EXPECT_DOUBLE_EQ(v, 1.5e-7);
  EXPECT_TRUE(TryStrToFloat("-2", '.', v));
  EXPECT_DOUBLE_EQ(v, -2);
  EXPECT_TRUE(TryStrToFloat("3,25", ',', v));
  EXPECT_DOUBLE_EQ(v, 3.25);
  EXPECT_TRUE(TryStrToFloat(".5", '.', v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  // 1e999 is well formed but too large for a double, and that counts as a failure too.
  for (const char* bad : {"", ".", "1e", "1.5.2", "abc", "1e999", "3,25"})
    EXPECT_FALSE(TryStrToFloat(bad, '.', v)) << bad;
  EXPECT_THROW(StrToFloat("x", '.'), EVKConvertError);
}

TEST(FormatText, SubstitutesInOrder) {
  EXPECT_EQ(FormatText("MessageType :%s, Version: %s", {"ADT_A01", "24"}),
            "MessageType :ADT_A01, Version: 24");
  EXPECT_EQ(FormatText("%s(%d)", {"OBX", "2"}), "OBX(2)");
  // %% gives one percent sign and uses up no argument; a %s left without an argument stays in the
  // text.
  EXPECT_EQ(FormatText("100%% %s %s", {"a"}), "100% a %s");
}

} // namespace
} // namespace vk
