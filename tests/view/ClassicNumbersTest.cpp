#include "view/ClassicNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace Marvane {
namespace {

TEST(ClassicNumbers, ParsesTheLeadingNumberAndIgnoresTheRest) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"2.5", 2.5},     {"  90", 90.0},   {"1.5e3abc", 1500.0}, {"-0.25deg", -0.25},
      {"abc", 0.0},     {"", 0.0},        {"3,5", 3.0},         {".5", 0.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseLeadingDouble(c.text), c.value) << c.text;
}

TEST(ClassicNumbers, ParsesLeadingIntegersInBaseTen) {
  EXPECT_EQ(ParseLeadingLong("42.7"), 42);
  EXPECT_EQ(ParseLeadingLong(" -17x"), -17);
  EXPECT_EQ(ParseLeadingLong("010"), 10);  // not octal
  EXPECT_EQ(ParseLeadingLong("abc"), 0);
  EXPECT_EQ(ParseLeadingLong("99999999999999999999999"), LONG_MAX);
}

TEST(ClassicNumbers, TellsWhetherATextStartsWithANumber) {
  EXPECT_TRUE(StartsWithNumber(" 1"));
  EXPECT_TRUE(StartsWithNumber("-.5e2"));
  EXPECT_FALSE(StartsWithNumber("x1"));
  EXPECT_FALSE(StartsWithNumber(""));
}

TEST(ClassicNumbers, FormatsAsPrintfInTheClassicLocale) {
  EXPECT_EQ(FormatFixed(2.5), "2.500000");
  EXPECT_EQ(FormatFixed(57.29578), "57.295780");
  EXPECT_EQ(FormatFixed(0.5, 3), "0.500");
  EXPECT_EQ(FormatGeneral(0.0001), "0.0001");
  EXPECT_EQ(FormatGeneral(1e20), "1e+20");
  EXPECT_EQ(FormatLong(-123456789L), "-123456789");
  // A value whose "%f" text is longer than any small buffer.
  EXPECT_EQ(FormatFixed(1e70).size(), std::string("1").size() + 70 + 7);
}

} // namespace
} // namespace Marvane
