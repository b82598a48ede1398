/*
 * Pins down how text becomes numbers and numbers become text. The lenient parsers take whatever
 * number the text begins with and yield 0 when there is none, so StartsWithNumber is what tells a
 * typed 0 from no number. The strict parsers report acceptance through their return value and
 * write the result only when the whole text is a number.
 */
#include "view/ClassicNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace Marvane {
namespace {

TEST(ClassicNumbers, ParsesTheLeadingNumberAndIgnoresTheRest) {
  // A comma ends the number, so "3,5" gives 3.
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
  // Too many digits for a long: the result stops at the largest value and does not wrap.
  EXPECT_EQ(ParseLeadingLong("99999999999999999999999"), LONG_MAX);
}

TEST(ClassicNumbers, TellsWhetherATextStartsWithANumber) {
  EXPECT_TRUE(StartsWithNumber(" 1"));
  EXPECT_TRUE(StartsWithNumber("-.5e2"));
  EXPECT_FALSE(StartsWithNumber("x1"));
  EXPECT_FALSE(StartsWithNumber(""));
}

// Typed numbers are taken only when the whole text is one: nothing is cut off silently.
TEST(ClassicNumbers, ReadsATextThatIsWhollyADecimalNumber) {
  // Blanks around the number are accepted but not inside it, and a value beyond the range of a
  // double is refused at both ends: 1e999 as well as 1e-400.
  struct Case {
    const char* text;
    bool accepted;
    double value;
  } cases[] = {
      {"2.5", true, 2.5},   {" 90 ", true, 90},     {"-.5e2", true, -50}, {"+3.", true, 3},
      {"1E-3", true, 1e-3}, {"\t7\n", true, 7},     {"8,48", false, 0},   {"0.3abc", false, 0},
      {"", false, 0},       {"  ", false, 0},       {".", false, 0},      {"-", false, 0},
      {"1e", false, 0},     {"1e+", false, 0},      {"e5", false, 0},     {"inf", false, 0},
      {"nan", false, 0},    {"0x10", false, 0},     {"1 2", false, 0},    {"1e999", false, 0},
      {"--1", false, 0},    {"1.2.3", false, 0},    {"1e-400", false, 0},
  };
  for (const Case& c : cases) {
    // No case has this value, so finding it afterwards shows that a refused text left the variable
    // untouched.
    double value = -123;
    EXPECT_EQ(c.accepted, ParseWholeDouble(c.text, value)) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(c.accepted ? c.value : -123, value) << '"' << c.text << '"';
  }
}

TEST(ClassicNumbers, ReadsATextThatIsWhollyAnInteger) {
  // "2e3" is refused although its value is whole: an exponent is not integer notation.
  struct Case {
    const char* text;
    bool accepted;
    long value;
  } cases[] = {
      {"42", true, 42},       {" -17 ", true, -17},  {"+8", true, 8},      {"010", true, 10},
      {"2e3", false, 0},      {"42.7", false, 0},    {"", false, 0},       {"x", false, 0},
      {"5000x", false, 0},    {"1 000", false, 0},   {"-", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    long value = -123;
    EXPECT_EQ(c.accepted, ParseWholeLong(c.text, value)) << '"' << c.text << '"';
    EXPECT_EQ(c.accepted ? c.value : -123, value) << '"' << c.text << '"';
  }
}

// FormatFixed gives six decimals unless told otherwise. 1e70 has 71 digits before the point, then
// the point and six decimals: 78 characters.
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
